/*
 * Implements the dialog seam with Qt's standard dialogs. Texts shown as labels first have their
 * line breaks converted, and returned paths use native separators. Each cancel comes back as an
 * empty text, an empty list or no colour, as the interface promises.
 */
#include "Dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTextEdit>
#include <QUrl>

namespace trimora {

namespace {

// Texts carry the program's own line breaks (CR LF, or CR alone); Qt's labels break lines at LF.
QString forDisplay(QString text)
{
    // CR LF is replaced first: "a\r\nb" becomes "a\nb". Replacing lone CRs first would turn it
    // into "a\n\nb".
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

void RealDialogs::message(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                          const QString &details, const QString &informative)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(forDisplay(text));
    // Icon::None, and any other value, gets no icon.
    box.setIcon(icon == Icon::Exclamation   ? QMessageBox::Warning
                : icon == Icon::Information ? QMessageBox::Information
                                            : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    if (!informative.isEmpty())
        box.setInformativeText(forDisplay(informative));
    if (!details.isEmpty()) {
        // The details are set as given, without the line-break conversion the text and informative
        // line get.
        box.setDetailedText(details);
        // Wide enough to read a path on one line.
        if (auto *pane = box.findChild<QTextEdit *>()) {
            pane->setLineWrapMode(QTextEdit::NoWrap);
            pane->setMinimumWidth(640);
        }
    }
    box.exec();
}

bool RealDialogs::question(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, forDisplay(text), QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

QString RealDialogs::inputText(QWidget *parent, const QString &caption, const QString &prompt,
                               const QString &defaultText)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, caption, forDisplay(prompt), QLineEdit::Normal, defaultText, &ok);
    // A cancelled box and an accepted empty field both return the empty text, so callers cannot
    // tell them apart.
    return ok ? answer : QString();
}

QStringList RealDialogs::openFileNames(QWidget *parent, const QString &title, const QString &filter)
{
    QStringList files = QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    for (QString &file : files)
        file = QDir::toNativeSeparators(file);
    return files;
}

std::optional<QColor> RealDialogs::chooseColor(QWidget *parent, const QColor &initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // QColorDialog returns an invalid colour when the user cancels.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

QString RealDialogs::existingDirectory(QWidget *parent, const QString &prompt, const QString &startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, prompt, startFolder, QFileDialog::ShowDirsOnly);
    // On cancel the empty result stays empty after the separator conversion.
    return QDir::toNativeSeparators(folder);
}

bool RealDialogs::openFolder(const QString &folder)
{
    // Returns whatever openUrl reports, so false means the desktop could not open the folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace trimora
