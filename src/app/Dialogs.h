#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace trimora {

/// Every box, dialog and shell request the window makes goes through this seam, so tests can answer them.
class Dialogs
{
public:
    enum class Icon { None, Information, Exclamation };

    virtual ~Dialogs() = default;

    /// A message box with an OK button. `details` fills the box's expandable details and `informative` the
    /// line under the text, each when not empty.
    virtual void message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                         const QString &details = QString(), const QString &informative = QString()) = 0;
    /// A question with Yes and No buttons and no icon; true for Yes.
    virtual bool question(QWidget *parent, const QString &caption, const QString &text) = 0;
    /// An input box; the empty text when the user cancels.
    virtual QString inputText(QWidget *parent, const QString &caption, const QString &prompt,
                              const QString &defaultText) = 0;
    /// The multi-select open dialog: the chosen files in the dialog's order, none on cancel.
    virtual QStringList openFileNames(QWidget *parent, const QString &title, const QString &filter) = 0;
    /// The colour dialog opened on `initial`; nothing on cancel.
    virtual std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial) = 0;
    /// A chooser of existing folders opened at `startFolder`; the empty text on cancel.
    virtual QString existingDirectory(QWidget *parent, const QString &prompt, const QString &startFolder) = 0;
    /// Opens a folder in the desktop's file browser.
    /// Shows the folder in the desktop's file manager; false when the desktop has none to show it with.
    virtual bool openFolder(const QString &folder) = 0;
};

/// The real dialogs: QMessageBox, QInputDialog, QFileDialog, QColorDialog, QDesktopServices.
class RealDialogs : public Dialogs
{
public:
    void message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                 const QString &details = QString(), const QString &informative = QString()) override;
    bool question(QWidget *parent, const QString &caption, const QString &text) override;
    QString inputText(QWidget *parent, const QString &caption, const QString &prompt,
                      const QString &defaultText) override;
    QStringList openFileNames(QWidget *parent, const QString &title, const QString &filter) override;
    std::optional<QColor> chooseColor(QWidget *parent, const QColor &initial) override;
    QString existingDirectory(QWidget *parent, const QString &prompt, const QString &startFolder) override;
    bool openFolder(const QString &folder) override;
};

} // namespace trimora
