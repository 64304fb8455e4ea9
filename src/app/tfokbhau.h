// The main window of tellarix: an MDI frame in which the till screen and the
// editing windows open as child windows.
#pragma once

#include "app/start_parameters.h"

#include <QMainWindow>

class QMdiArea;

class Tfokbhau : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfokbhau(app::StartParameters parameters, QWidget* parent = nullptr);

    const app::StartParameters& parameters() const { return parameters_; }
    QMdiArea* mdiArea() const { return mdiArea_; }

private:
    app::StartParameters parameters_;
    QMdiArea* mdiArea_;
};
