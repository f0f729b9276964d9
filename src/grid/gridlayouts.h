#pragma once

#include <QString>

class TDataGrid;

// The column layouts of the pages' grids in grid.ini: one section per page (its class name,
// or the class name and the bill kind), one key per column, "<grid name>.<field>", with
// nine integers "position,width,sort marker,visibility,0,0,0,0,0". Restoring takes order,
// width and visibility; sort markers are written but never restored. A value edited by
// hand that makes no sense (a missing or unreadable number, a width out of reason, a
// visibility other than 0 or 1, every column hidden) keeps the column's current state.
//
//   TGridLayouts layouts(config.GridFile);
//   layouts.restore(*DBGridEh1, u"TGoodsListForm"_s);   // at page creation
//   layouts.save(*DBGridEh1, u"TGoodsListForm"_s);      // at page close
//
// The grid's object name is the first part of its keys ("DBGridEh1" on the lists, "grid"
// on the bill editor); a grid without a name is called "grid".
class TGridLayouts
{
public:
    explicit TGridLayouts(QString fileName) : m_fileName(std::move(fileName)) {}

    const QString &fileName() const { return m_fileName; }

    void restore(TDataGrid &grid, const QString &section) const;
    // Replaces the section with the grid's layout. False, with the reason, when the file
    // cannot be written; the file is then as it was.
    bool save(const TDataGrid &grid, const QString &section, QString *error = nullptr) const;

    static constexpr int MaxWidth = 4000; // pixels; a wider column is a typing error

private:
    QString m_fileName;
};
