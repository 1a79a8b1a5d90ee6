// The application menu: a plain description that set-up can change (items inserted by
// position) and that the shell turns into a GMenu menubar. Standard items are handled by the
// shell; every other item id goes to the application's menu handler.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace ramifex::shell {

struct MenuItem {
  std::string id;
  std::string text;
  std::string accelerator;  // GTK form such as "<Control>q"; empty for none
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

using MenuBar = std::vector<Submenu>;

using MenuHandler = std::function<void(std::string_view id)>;

inline constexpr std::string_view kMenuAbout = "about";
inline constexpr std::string_view kMenuQuit = "quit";
inline constexpr std::string_view kMenuUndo = "undo";
inline constexpr std::string_view kMenuRedo = "redo";
inline constexpr std::string_view kMenuCut = "cut";
inline constexpr std::string_view kMenuCopy = "copy";
inline constexpr std::string_view kMenuPaste = "paste";
inline constexpr std::string_view kMenuSelectAll = "select-all";
inline constexpr std::string_view kMenuMinimize = "minimize";

// The shell's standard menu: the application submenu (about, quit), Edit and Window.
MenuBar standard_menu(std::string_view product_name);

// The menubar model; every item activates "app.menu" with its id.
GMenuModel* build_menu_model(const MenuBar& menu);

// Adds the "app.menu" action to `app` (once) and sets the items' accelerators.
void install_menu_action(GtkApplication* app, const MenuBar& menu,
                         std::function<void(std::string_view id)> on_item);

}  // namespace ramifex::shell
