// The window protocol of tellarix: with the environment variable VENDARO_FENSTERPROTOKOLL=1
// the program writes one line to standard output for each top-level window it shows, for its
// first painting and for the places of its buttons, so that a program outside (the check that
// looks at every window on an X server, the start-up benchmark) can follow and drive it.
//
// Lines (fields separated by one blank; the title, last, may hold blanks):
//   FENSTER GEZEIGT <id> <x> <y> <w> <h> <title>   a top-level window was shown
//   FENSTER GEMALT <id> <x> <y> <w> <h> <title>    it was painted for the first time since then
//   FENSTER VERSTECKT <id> <title>                 it was hidden
//   KNOPF <id> <name> <x> <y> <w> <h> <0|1>        a visible named button of window <id> (an
//                                                  entry of the main menu as "cgKnopf:<caption>",
//                                                  blanks as "_") and
//                                                  whether it is enabled; the set of a window is
//                                                  written again whenever it changed, ending in
//   TEXT <id> <text>                              a text the window shows on a visible button,
//                                                  label, group box, tab or check box (line
//                                                  breaks as blanks, "&" marks taken out); written
//                                                  with the window's buttons, before
//   KNOPFENDE <id>
//   FENSTER TITEL <id> <title>                     a shown window's caption changed
//   FOKUS <id> <name>                              the keyboard focus went to the widget of that
//                                                  object name in window <id>
// <id> is the native window id in decimal (the X window on xcb), x and y are global
// coordinates of the client area. Each line is flushed at once.
//
// User-interface thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

namespace app {

class FensterProtokoll : public QObject {
public:
    // Installs itself as an event filter of the application; lives as long as its parent.
    explicit FensterProtokoll(QObject* parent = nullptr);

    // True when VENDARO_FENSTERPROTOKOLL is set to 1.
    static bool Gewuenscht();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schreiben(const QString& zeile);
    void KnoepfeVormerken(QWidget* fenster);
    void KnoepfeSchreiben();
    void FokusSchreiben(QWidget* neu);

    QSet<QWidget*> ungemalt_; // shown, not yet painted
    QSet<QWidget*> vorgemerkt_; // painted since the last look at their buttons
    QHash<QWidget*, QString> knoepfe_; // the button lines written last, per window
    bool zeitgeber_ = false;
};

} // namespace app
