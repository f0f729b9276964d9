#pragma once

#include <QString>

// How a bill line's amount follows from its quantity, price, dimensions, weight and
// discount. Pure arithmetic, shared by the line table and its tests and benchmarks.

// The factors as the line shows them; an empty text or one that is no number gives the
// factor's default (length, width, height, weight, discount 1; quantity and price 0).
struct TLineFactors
{
    QString len;
    QString width;
    QString height;
    QString num;
    QString price;
    QString weight;
    QString discount;
};

struct TLineAmount
{
    double area = 1;   // length × width
    double volume = 1; // area × height
    double amount = 0; // quantity × price × volume × weight × discount, to the cent
};

// The factor a text gives: its number, or `fallback` when it is empty, no number or not finite.
double LineFactor(const QString &text, double fallback);

// The amount in extended precision to the cent: to 4 decimals, then to cents, then to 4
// decimals again, each step to the nearest with ties to even (0.125 → 0.12, 0.375 → 0.38).
double RoundLineAmount(long double raw);

// The whole derivation. The area and volume are read back through their text, as a person
// sees them, before they enter the next step.
TLineAmount CalcLineAmount(const TLineFactors &factors);

// The field text of a stored number: up to 15 significant digits, as the line shows it.
QString LineNumberText(double value);
