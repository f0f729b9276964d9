#pragma once

class QDir;
class TMainForm;

// Pictures of the business document pages for the run command's screenshot mode, taken
// after the login: the purchase and the sale bill editor each with a counterpart picked and
// two goods scanned by their numbers, the bill list, the income entry list and editor, and
// the query pages. Nothing is saved: the demonstration unit's data stay as they were. False
// when a page did not open or a picture could not be written.
bool SaveDocumentScreenshots(TMainForm &main, const QDir &folder);

// The print preview and the report designer (the printing library's pictures) of the
// purchase bill SaveDocumentScreenshots left open in its editor, unsaved.
bool SaveBillPrintingScreenshots(TMainForm &main, const QDir &folder);
