#include "platform/linuxservices.h"

#include "platform/ospure.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

QStringList TLinuxServices::DriveList() const
{
    return {};
}

QString TLinuxServices::InitialFolder() const
{
    // no drive letters here: dialogs start in the user's home folder
    return WithTrailingSeparator(QDir::homePath());
}

bool TLinuxServices::IsWindows7() const
{
    return IsWindows7Version(QOperatingSystemVersion::current());
}

QString TLinuxServices::ParentExecutable() const
{
    const QString link = QStringLiteral("/proc/%1/exe").arg(::getppid());
    // empty when the parent is gone or belongs to a user whose processes we may not read
    return QFile::symLinkTarget(link);
}

TProcessorWords TLinuxServices::MeasureProcessorWords() const
{
    TProcessorWords words{};
#if defined(__x86_64__) || defined(__i386__)
    cpu_set_t before;
    CPU_ZERO(&before);
    const bool haveBefore = ::sched_getaffinity(0, sizeof before, &before) == 0;
    for (int cpu = 0; cpu < 2; ++cpu) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(cpu, &only);
        // when the processor is missing or not ours, the reading comes from where we run
        ::sched_setaffinity(0, sizeof only, &only);
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
            words[cpu * 4 + 0] = eax;
            words[cpu * 4 + 1] = ebx;
            words[cpu * 4 + 2] = ecx;
            words[cpu * 4 + 3] = edx;
        }
    }
    // give the thread back its processors rather than leave it pinned to the second one
    if (haveBefore)
        ::sched_setaffinity(0, sizeof before, &before);
#endif
    return words;
}

QStringList TLinuxServices::TemporaryFolders() const
{
    // /tmp always, and the folder TMPDIR names when it is another one
    QStringList folders{QStringLiteral("/tmp")};
    if (QDir::cleanPath(QDir::tempPath()) != folders.first())
        folders << QDir::tempPath();
    return folders;
}

std::uint32_t TLinuxServices::VolumeSerial() const
{
    struct statvfs info
    {
    };
    if (::statvfs("/", &info) != 0)
        return 0;
    return static_cast<std::uint32_t>(info.f_fsid);
}
