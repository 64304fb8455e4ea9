// The F-keys a window serves: for F1 to F10 a glyph name and a hint, or nothing. The main
// window's F-key bar is hidden and only records which keys the active window serves; Anwenden
// shows the set on the bar's buttons (SpB_F1 .. SpB_F10) where the main window has them.
#pragma once

#include <QString>
#include <array>

class QWidget;

namespace till {

class FTastenSatz {
public:
    struct Taste {
        QString glyph;
        QString hint;
        bool an = false;
    };
    // n from 1 to 10; others are ignored.
    void Setz(int n, const QString& glyph, const QString& hint);
    // Clears F von to F bis.
    void Loesche(int von, int bis);
    bool An(int n) const;
    Taste Gib(int n) const;
    // Enables and describes the buttons SpB_F<n> of the window, where present.
    void Anwenden(QWidget* hauptfenster) const;

private:
    std::array<Taste, 10> tasten_{};
};

} // namespace till
