#pragma once

class QWidget;

namespace korvex {

/// Help > About: builds the About text and shows it in a modal information box titled
/// "About the MDB Interface"; returns when the operator presses OK or closes the box.
void showAboutBox(QWidget* parent = nullptr);

/// Help > Tips on the MDB Interface: the same for the Tips text and its title.
void showTipsBox(QWidget* parent = nullptr);

} // namespace korvex
