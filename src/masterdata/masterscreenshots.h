#pragma once

class QDir;
class TMainForm;

// Pictures of the master data pages for the run command's screenshot mode, taken after the
// login: the three lists, the goods editor with a name typed (nothing is saved), the users
// page, both pick-lists, the unit information and the business parameters. False when a
// picture could not be written.
bool SaveMasterDataScreenshots(TMainForm &main, const QDir &folder);
