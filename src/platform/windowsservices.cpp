/*
 * Reads from Windows what its services need: each drive letter's type, the parent process's image
 * path through a process snapshot, processor identification on the first two processors, the
 * temporary folder and the serial of C:. The drive-list and start-folder rules come from the pure
 * helpers, so only system calls live here.
 */
#include "platform/windowsservices.h"

#include "platform/ospure.h"

#include <QDir>
#include <QStandardPaths>

// windows.h must come before the other system headers
// clang-format off
#include <windows.h>
#include <intrin.h>
#include <tlhelp32.h>
// clang-format on

namespace {

TDriveType DriveTypeOf(QChar letter)
{
    // The root path "X:\" with a terminating zero, as GetDriveTypeW takes it.
    const wchar_t root[] = {static_cast<wchar_t>(letter.unicode()), L':', L'\\', 0};
    switch (::GetDriveTypeW(root)) {
    case DRIVE_NO_ROOT_DIR:
        return TDriveType::NoRootDir;
    case DRIVE_FIXED:
        return TDriveType::Fixed;
    case DRIVE_CDROM:
        return TDriveType::CdRom;
    case DRIVE_REMOTE:
        return TDriveType::Remote;
    case DRIVE_REMOVABLE:
        return TDriveType::Removable;
    case DRIVE_RAMDISK:
        return TDriveType::RamDisk;
    default:
        return TDriveType::Unknown;
    }
}

DWORD ParentProcessId()
{
    // The snapshot lists every process with its parent's id; the entry for this process gives the
    // parent, and 0 means no snapshot or no entry found.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD self = ::GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW needs dwSize set to the structure's size before the first call.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    ::CloseHandle(snapshot);
    return parent;
}

} // namespace

QStringList TWindowsServices::DriveList() const
{
    QList<std::pair<QChar, TDriveType>> drives;
    // 24 letters, C to Z; A and B are never looked at.
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter)
        drives.append({QChar(letter), DriveTypeOf(QChar(letter))});
    return DriveListFrom(drives);
}

QString TWindowsServices::InitialFolder() const
{
    return InitialFolderFor(DriveList(),
                            [](const QString &folder) { return QDir(folder).exists(); });
}

bool TWindowsServices::IsWindows7() const
{
    return IsWindows7Version(QOperatingSystemVersion::current());
}

QString TWindowsServices::ParentExecutable() const
{
    const DWORD parent = ParentProcessId();
    if (parent == 0)
        return {};
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    if (!process)
        return {};
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const bool ok = ::QueryFullProcessImageNameW(process, 0, path, &size) != 0;
    ::CloseHandle(process);
    // On success the call rewrites size to the characters written, without the terminating zero,
    // so the string is cut there.
    return ok ? QString::fromWCharArray(path, static_cast<qsizetype>(size)) : QString();
}

TProcessorWords TWindowsServices::MeasureProcessorWords() const
{
    TProcessorWords words{};
    const HANDLE thread = ::GetCurrentThread();
    DWORD_PTR before = 0;
    for (int cpu = 0; cpu < 2; ++cpu) {
        // a missing second processor makes this fail; the reading then comes from where we run
        const DWORD_PTR previous = ::SetThreadAffinityMask(thread, DWORD_PTR(1) << cpu);
        if (cpu == 0)
            before = previous;
        int registers[4] = {};
        // Function 1 fills EAX, EBX, ECX, EDX in that order, so processor 1's words land in slots
        // 4 to 7.
        __cpuid(registers, 1);
        for (int r = 0; r < 4; ++r)
            words[cpu * 4 + r] = static_cast<std::uint32_t>(registers[r]);
    }
    if (before != 0)
        ::SetThreadAffinityMask(thread, before);
    return words;
}

QStringList TWindowsServices::TemporaryFolders() const
{
    return {QDir::tempPath()};
}

std::uint32_t TWindowsServices::VolumeSerial() const
{
    DWORD serial = 0;
    if (!::GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return 0;
    return serial;
}
