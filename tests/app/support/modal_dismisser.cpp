/*
 * Polls every 10 ms for the active modal widget, records its title and, for a message box, its
 * text, then rejects or closes it.
 */
#include "modal_dismisser.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

ModalDismisser::ModalDismisser()
{
    connect(&timer, &QTimer::timeout, this, &ModalDismisser::poll);
    timer.start(10);
}

void ModalDismisser::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    titles << modal->windowTitle();
    // Other widgets get an empty text entry, so texts stays aligned with titles.
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        texts << box->text();
    else
        texts << QString();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}
