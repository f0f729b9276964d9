#pragma once

#include "platform/osservices.h"

// Windows: drive types, the volume serial of C:, the parent from the process snapshot.
class TWindowsServices : public TOsServices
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
