// Pinyin codes over a goods list of 100 000 names, as an import of the goods list computes them.
#include "common/pinyin.h"

#include <QStringDecoder>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int NameCount = 100000;

// Every character of a range of GBK rows (trail bytes 0xA1 to 0xFE), decoded by Qt.
QString gbkCharacters(unsigned leadFirst, unsigned leadLast)
{
    QByteArray bytes;
    for (unsigned lead = leadFirst; lead <= leadLast; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            if ((lead << 8 | trail) > 0xD7F9 && lead == 0xD7)
                continue; // the first level ends at 0xD7F9
            bytes.append(static_cast<char>(lead)).append(static_cast<char>(trail));
        }
    }
    return QStringDecoder("GBK")(bytes);
}

QString pick(const QString &pool, int count, std::mt19937 &random)
{
    std::uniform_int_distribution<qsizetype> at(0, pool.size() - 1);
    QString text;
    for (int i = 0; i < count; ++i)
        text += pool[at(random)];
    return text;
}

// Names like "康师傅红烧牛肉面 BX-417 500ml": 2 to 8 Chinese characters, one in ten from the
// second level, then a model and a size in Latin letters and digits.
QStringList goodsNames()
{
    const QString common = gbkCharacters(0xB0, 0xD7);
    const QString rare = gbkCharacters(0xD8, 0xF7);
    const QString latin = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ0123456789");
    std::mt19937 random(936);
    std::uniform_int_distribution<int> length(2, 8), tenth(0, 9);
    QStringList names;
    names.reserve(NameCount);
    for (int i = 0; i < NameCount; ++i) {
        QString name;
        for (int n = length(random); n > 0; --n)
            name += pick(tenth(random) == 0 ? rare : common, 1, random);
        name += QLatin1Char(' ') + pick(latin, 2, random) + QLatin1Char('-') +
                QString::number(i % 997) + QStringLiteral(" 500ml");
        names << name;
    }
    return names;
}

QStringList namesOf(const QString &pool, int length)
{
    std::mt19937 random(936);
    QStringList names;
    names.reserve(NameCount);
    for (int i = 0; i < NameCount; ++i)
        names << pick(pool, length, random);
    return names;
}

void runOver(benchmark::State &state, const QStringList &names)
{
    qsizetype characters = 0;
    for (const QString &name : names)
        characters += name.size();
    for (auto _ : state) {
        for (const QString &name : names)
            benchmark::DoNotOptimize(PinYinCode(name));
    }
    state.SetItemsProcessed(state.iterations() * names.size());
    state.counters[QStringLiteral("chars/s").toStdString()] = benchmark::Counter(
        double(characters) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GoodsNames(benchmark::State &state)
{
    static const QStringList names = goodsNames();
    runOver(state, names);
}

void BM_FirstLevelOnly(benchmark::State &state)
{
    static const QStringList names = namesOf(gbkCharacters(0xB0, 0xD7), 6);
    runOver(state, names);
}

void BM_SecondLevelOnly(benchmark::State &state)
{
    static const QStringList names = namesOf(gbkCharacters(0xD8, 0xF7), 6);
    runOver(state, names);
}

void BM_LatinOnly(benchmark::State &state)
{
    static const QStringList names = namesOf(
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -"), 16);
    runOver(state, names);
}

// The same characters as BM_GoodsNames in one text: what a call costs beyond its characters.
void BM_GoodsNamesAsOneText(benchmark::State &state)
{
    static const QString text = goodsNames().join(QLatin1Char('\n'));
    for (auto _ : state)
        benchmark::DoNotOptimize(PinYinCode(text));
    state.SetItemsProcessed(state.iterations() * NameCount);
    state.counters[QStringLiteral("chars/s").toStdString()] = benchmark::Counter(
        double(text.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_GoodsNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLevelOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondLevelOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatinOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoodsNamesAsOneText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
