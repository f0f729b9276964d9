#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

class QWidget;

// The eight processor words of the machine fingerprint: EAX, EBX, ECX, EDX of processor
// identification function 1, first on processor 0, then on processor 1.
using TProcessorWords = std::array<std::uint32_t, 8>;

// The operating-system services the program leans on, behind one interface so that the
// Linux and Windows builds differ only here and tests can answer with a fake.
class TOsServices
{
public:
    virtual ~TOsServices() = default;

    // "Desktop" or "Personal" (the documents folder); always ends with a separator, so a
    // folder that cannot be found gives just the separator.
    // Qt knows both folders on every system.
    virtual QString ShellFolder(const QString &name) const;

    // Items "C:1", "D:1", "E:2" ... for the drive letters C to Z in use (kind codes: see
    // DriveKindCode). Empty where the system has no drive letters.
    virtual QStringList DriveList() const = 0;

    // Where a file dialog starts when it is given no existing file.
    virtual QString InitialFolder() const = 0;

    // True when the operating system is Windows 7 (NT 6.1).
    virtual bool IsWindows7() const = 0;

    // The executable file of the process that started this one; empty when it cannot be read.
    virtual QString ParentExecutable() const = 0;

    // Measures the processor words; the caller keeps them (the measurement briefly pins the
    // calling thread to each processor in turn).
    virtual TProcessorWords MeasureProcessorWords() const = 0;

    // The folders that hold only temporary files (a program run from below them loses its
    // data there).
    virtual QStringList TemporaryFolders() const = 0;

    // Serial number of the system volume; 0 when it cannot be read.
    virtual std::uint32_t VolumeSerial() const = 0;

    // Modal file dialogs of a kind ("REPORT", "XLS", any other). fileName is the file to
    // preselect on entry and the chosen file on success; it is left alone on cancel.
    // Every system uses Qt's dialogs; tests answer through the fake instead.
    virtual bool OpenDialog(const QString &kind, QString &fileName, QWidget *owner,
                            const QString &title);
    virtual bool SaveDialog(const QString &kind, QString &fileName, QWidget *owner,
                            const QString &title);

    // True when the program was started by an archive viewer (it would run from the viewer's
    // temporary folder and lose its data there). A parent that cannot be read passes.
    bool ArchiveRunCheck() const;
};

// The services of the system the program was built for.
std::unique_ptr<TOsServices> CreateOsServices();
