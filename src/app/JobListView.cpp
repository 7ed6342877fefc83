/*
 * Drives the job list's tree widget: entries are added singly, in bulk or from a folder scan, and
 * each carries a flag in FoundInFolderRole that travels with its text. Removal is refused while
 * the busy callback returns true, and folder scans skip the folder that passOver returns. A press
 * records the selected entry as a persistent index, each later mouse move while the button is down
 * swaps that entry with the one under the pointer, and mouseUp ends the gesture and restores the
 * arrow.
 */
#include "JobListView.h"

#include "imageio/PictureReader.h"
#include "joblist/FolderScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QtEndian>

#include <algorithm>

namespace trimora {

// Gives nullopt when the file cannot be opened or does not decode as a picture. A header type of 2
// marks a cursor file, whose first 16-byte directory entry after the 6-byte header holds the
// hotspot at bytes 10 and 12; other pictures keep -1, -1, which QCursor treats as the centre.
std::optional<QCursor> loadPointerFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    const QImage image = readPictureData(data, QFileInfo(path).fileName()).image;
    if (image.isNull())
        return std::nullopt;
    int hotX = -1;
    int hotY = -1;
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    if (data.size() >= 22 && qFromLittleEndian<quint16>(b + 2) == 2) {
        hotX = qFromLittleEndian<quint16>(b + 10);
        hotY = qFromLittleEndian<quint16>(b + 12);
    }
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

JobListView::JobListView(QTreeWidget *list, std::function<bool()> busy, std::function<QString()> passOver,
                         QString dragIcon)
    : QObject(list),
      m_list(list),
      m_busy(std::move(busy)),
      m_passOver(std::move(passOver)),
      m_dragIcon(std::move(dragIcon))
{}

void JobListView::append(const QString &path, bool foundInFolder)
{
    // Giving the list as parent appends the item at once, at the end.
    auto *item = new QTreeWidgetItem(m_list);
    item->setText(0, path);
    item->setData(0, FoundInFolderRole, foundInFolder);
}

void JobListView::appendAll(const QStringList &paths, bool foundInFolder)
{
    // The items are built without a parent and handed over in one call, so the list takes the
    // whole batch together.
    QList<QTreeWidgetItem *> items;
    items.reserve(paths.size());
    for (const QString &path : paths) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, path);
        item->setData(0, FoundInFolderRole, foundInFolder);
        items << item;
    }
    m_list->addTopLevelItems(items);
}

void JobListView::appendFolder(const QString &folder, const QString &pattern)
{
    // The window's events run between folders; the output folder is never taken as input (a run into a folder
    // inside the tree would otherwise add its own results next time).
    appendAll(scanFolderTree(folder, pattern, [] { QCoreApplication::processEvents(); }, {}, nullptr, nullptr,
                             {m_passOver()}),
              true);
}

// The row must lie within the list, since the item is used without a null check.
BatchItem JobListView::item(int row) const
{
    const QTreeWidgetItem *item = m_list->topLevelItem(row);
    return {item->text(0), item->data(0, FoundInFolderRole).toBool()};
}

QStringList JobListView::entries() const
{
    QStringList entries;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        entries << m_list->topLevelItem(i)->text(0);
    return entries;
}

void JobListView::removeSelected()
{
    // Only the first selected entry is removed, even when several are selected.
    if (m_busy() || m_list->topLevelItemCount() == 0)
        return;
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    delete m_list->takeTopLevelItem(m_list->indexOfTopLevelItem(selected.first()));
    m_list->clearSelection();
}

// One local file among the dragged URLs is enough to accept; anything else shows the no-drop
// pointer.
void JobListView::dragOver(QDragMoveEvent *event)
{
    const QMimeData *mime = event->mimeData();
    bool hasLocalFile = false;
    if (mime && mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        hasLocalFile = std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
    }
    if (hasLocalFile) {
        event->acceptProposedAction();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

// Any URL list is accepted, even one without local files; folders are scanned with the pattern
// "*", so every file in their tree is taken.
void JobListView::drop(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime || !mime->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        const QFileInfo info(path);
        if (info.isDir())
            appendFolder(path, QStringLiteral("*"));
        else if (info.exists())
            append(path, true); // dropped files come by the handful, sidecar files with them: passed over too
        // A path that vanished between drag and drop is skipped; the others are still added.
    }
}

// Ends a drag gesture, so later moves swap nothing until the next press.
void JobListView::mouseUp()
{
    m_mouseIsDown = false;
    m_pointer = ListPointerArrow;
    m_list->viewport()->setCursor(Qt::ArrowCursor);
}

QCursor JobListView::dragCursor() const
{
    // Read again at every click, as the file may be replaced while the program runs.
    if (auto cursor = loadPointerFile(m_dragIcon))
        return *cursor;
    // The standard drag-move pointer stands in when the icon file is missing or unreadable.
    return QCursor(Qt::DragMoveCursor);
}

// Qt's own dragging is switched off, so reordering happens only through the swaps in mouseMove;
// with nothing selected the index is invalid and moves do nothing.
void JobListView::itemPressed()
{
    m_pointer = ListPointerCustom;
    m_list->viewport()->setCursor(dragCursor());
    m_list->setDragEnabled(false);
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    m_dragItem = selected.isEmpty()
                     ? QPersistentModelIndex()
                     : QPersistentModelIndex(m_list->model()->index(m_list->indexOfTopLevelItem(selected.first()), 0));
}

// Each move swaps the dragged entry directly with the one under the pointer, so a jump skips rows
// in between: with A, B, C and A dragged straight onto C, the list becomes C, B, A. An entry whose
// text equals the dragged one is never swapped.
void JobListView::mouseMove(QMouseEvent *event)
{
    if (!m_mouseIsDown)
        return;
    QTreeWidgetItem *hit = m_list->itemAt(event->position().toPoint());
    // An entry that has left the list counts as no dragged entry.
    if (!hit || !m_dragItem.isValid())
        return;
    QTreeWidgetItem *dragged = m_list->topLevelItem(m_dragItem.row());
    if (!dragged || hit->text(0) == dragged->text(0))
        return;

    const QString draggedText = dragged->text(0);
    const QVariant draggedFlag = dragged->data(0, FoundInFolderRole);
    dragged->setText(0, hit->text(0));
    dragged->setData(0, FoundInFolderRole, hit->data(0, FoundInFolderRole));
    hit->setText(0, draggedText);
    hit->setData(0, FoundInFolderRole, draggedFlag);
    const int hitRow = m_list->indexOfTopLevelItem(hit);
    m_list->clearSelection();
    hit->setSelected(true);
    m_dragItem = QPersistentModelIndex(m_list->model()->index(hitRow, 0));

    // Scrolling follows the pointer's height on the screen.
    const qreal screenY = event->globalPosition().y();
    // Above screen height 305 the list scrolls to the row before, at 365 or below to the row
    // after, and between the two it stays put.
    if (screenY < 305 && hitRow > 0)
        m_list->scrollToItem(m_list->topLevelItem(hitRow - 1));
    else if (screenY >= 365 && hitRow + 1 < m_list->topLevelItemCount())
        m_list->scrollToItem(m_list->topLevelItem(hitRow + 1));
}

} // namespace trimora
