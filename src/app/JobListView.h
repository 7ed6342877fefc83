#pragma once

#include "batch/ItemReport.h"

#include <QCursor>
#include <QObject>
#include <QPersistentModelIndex>
#include <QStringList>

#include <functional>
#include <optional>

class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class QTreeWidget;

namespace trimora {

/// A pointer image from a .cur or .ico file, with the hot spot a cursor file records for its first entry.
std::optional<QCursor> loadPointerFile(const QString &path);

/// The job list's behaviour behind the designed list control: its entries, files and folders dropped on it,
/// removing an entry, and moving one by dragging it with the mouse.
class JobListView : public QObject
{
    Q_OBJECT
public:
    /// Item data of an entry that came from a folder import or a drop.
    static constexpr int FoundInFolderRole = Qt::UserRole + 1;
    enum ListPointerKind { ListPointerArrow = 1, ListPointerCustom = 99 };

    /// `busy` tells whether the window shows the busy pointer (entries then stay); `passOver` gives the folder a
    /// scan never takes files from (the output folder); `dragIcon` the path of the drag pointer's file.
    JobListView(QTreeWidget *list, std::function<bool()> busy, std::function<QString()> passOver, QString dragIcon);

    /// `foundInFolder`: the entry came from a folder import or a drop, so it is passed over when no picture.
    void append(const QString &path, bool foundInFolder = false);
    /// Added in one step, so that a tree of thousands of files costs the list one update.
    void appendAll(const QStringList &paths, bool foundInFolder = false);
    /// The files of a folder tree whose names match `pattern`, as met in a folder.
    void appendFolder(const QString &folder, const QString &pattern);
    BatchItem item(int row) const;
    QStringList entries() const;
    void removeSelected();
    int pointer() const { return m_pointer; }

    void dragOver(QDragMoveEvent *event);
    void drop(QDropEvent *event);
    void mouseDown() { m_mouseIsDown = true; }
    void mouseUp();
    void itemPressed();
    void mouseMove(QMouseEvent *event);

private:
    QCursor dragCursor() const;

    QTreeWidget *m_list;
    std::function<bool()> m_busy;
    std::function<QString()> m_passOver;
    QString m_dragIcon;
    int m_pointer = ListPointerArrow;
    bool m_mouseIsDown = false;
    QPersistentModelIndex m_dragItem;
};

} // namespace trimora
