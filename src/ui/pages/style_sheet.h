#pragma once
// The application style sheet: most of the main window's look, set once on the window when its
// build ends and inherited by every descendant (the debug console, the combo-box pop-ups, dialogs
// made with the window as parent). Near-white text, translucent surfaces with thin light borders
// and rounded corners over the window's painted gradient, accent colours for the checked, hovered,
// selected and disabled states.
//
// The rules select widgets by class, by the object names the page builders set, by pseudo-state,
// by the dynamic property `selected` of the device cards, and by sub-control. Their order
// matters: at equal weight the later rule wins (a disabled-and-selected card shows as selected, a
// hovered checked mode button shows the hover background). The font families resolve on Linux:
// a CJK family first so every language shares one face, then DejaVu Sans. Message boxes made with
// the window as parent get a dark ground, or the inherited near-white text would be unreadable;
// the progress bar of a progress dialog a dark groove for the same reason.
namespace brilvane {

// The sheet's text: 56 rules, one after the other.
extern const char* const APPLICATION_STYLE_SHEET;

// The number of rules in the sheet.
inline constexpr int APPLICATION_STYLE_SHEET_RULES = 56;

}  // namespace brilvane
