#pragma once

#include "platform/osservices.h"

// Linux: no drive letters; the system volume is the root file system; the parent process
// is read from /proc.
class TLinuxServices : public TOsServices
{
public:
    QStringList DriveList() const override;
    QString InitialFolder() const override;
    bool IsWindows7() const override;
    QString ParentExecutable() const override;
    TProcessorWords MeasureProcessorWords() const override;
    QStringList TemporaryFolders() const override;
    std::uint32_t VolumeSerial() const override;
};
