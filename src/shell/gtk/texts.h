// The texts of the backend's own dialogs. They speak French, whatever the session's language.
#pragma once

namespace vostrel::shell::gtk {

inline constexpr char kCancelLabel[] = "_Annuler";
inline constexpr char kOpenLabel[] = "_Ouvrir";
inline constexpr char kSaveLabel[] = "_Enregistrer";
inline constexpr char kOpenFileTitle[] = "Ouvrir un fichier";
inline constexpr char kOpenFolderTitle[] = "Choisir un dossier";
inline constexpr char kSaveTitle[] = "Enregistrer le fichier";

}  // namespace vostrel::shell::gtk
