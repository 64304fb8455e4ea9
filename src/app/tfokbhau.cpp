/*
 * Builds the main window: object name "fokbhau", title "Vendaro", and an MDI area as its central
 * widget.
 */
#include "app/tfokbhau.h"

#include <QMdiArea>

Tfokbhau::Tfokbhau(app::StartParameters parameters, QWidget* parent)
    : QMainWindow(parent)
    , parameters_(std::move(parameters))
    , mdiArea_(new QMdiArea(this))
{
    setObjectName(QStringLiteral("fokbhau"));
    setWindowTitle(QStringLiteral("Vendaro"));
    setCentralWidget(mdiArea_);
}
