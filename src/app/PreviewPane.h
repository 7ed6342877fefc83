#pragma once

#include "crop/TrimOptions.h"

#include <QGroupBox>
#include <QImage>
#include <QRect>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

class QLabel;
class QPushButton;

namespace trimora {

/// The picture fitted into its place over a checkerboard, the part a trim removes dimmed and the part it keeps
/// outlined.
class PreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewView(QWidget *parent = nullptr);

    /// `shown` is the source scaled down for display; `sourceSize` and `kept` are in the source's pixels.
    void setPicture(const QImage &shown, QSize sourceSize, const QRect &kept);
    void clear();
    const QImage &picture() const { return m_shown; }
    QRect kept() const { return m_kept; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_shown;
    QSize m_sourceSize;
    QRect m_kept;
};

/// What the preview of one entry came to.
struct PreviewResult
{
    quint64 generation = 0;
    QImage shown;
    QSize sourceSize;
    QRect kept;
    QString text;
};

/// The preview of the selected list entry: exactly what a run with the same colour and options writes,
/// computed at full resolution on a worker thread. A newer entry or setting cancels an older computation,
/// and only the newest one is ever shown.
class PreviewPane : public QGroupBox
{
    Q_OBJECT
public:
    explicit PreviewPane(QWidget *parent = nullptr);
    ~PreviewPane() override;

    /// Shows `path` trimmed with these settings, after a short pause that lets quick changes settle.
    void showEntry(const QString &path, QRgb blank, const TrimOptions &options);
    /// No entry selected.
    void clearEntry();
    /// The same entry again, with changed settings.
    void refresh(QRgb blank, const TrimOptions &options);

    QString text() const;
    /// A computation is waiting or under way.
    bool isBusy() const;

    PreviewView *View = nullptr;
    QLabel *PreviewText = nullptr;
    QPushButton *StopButton = nullptr;
    QPushButton *OpenOutputButton = nullptr;

signals:
    /// A computation's result is on screen.
    void previewShown();

private:
    void start();
    void apply(const PreviewResult &result);

    QString m_path;
    QRgb m_blank = 0xFFFFFFFF;
    TrimOptions m_options;
    QTimer m_pause;
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QThreadPool m_pool;
};

} // namespace trimora
