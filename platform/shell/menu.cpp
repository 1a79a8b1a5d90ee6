/*
 * Describes the menu as plain data and turns it into a GMenu whose entries all share one action,
 * told apart by the item id each carries as its target. A click or an accelerator activates that
 * action, and its handler passes the id on. The ids in the model and in the accelerators must
 * match, so both functions need the same menu.
 */
#include "platform/shell/menu.hpp"

#include <fmt/core.h>

namespace ramifex::shell {
namespace {

constexpr const char* kMenuAction = "menu";

// GTK parses this text, so "quit" becomes app.menu('quit'); an id must not contain a quote.
std::string detailed_action(std::string_view id) { return fmt::format("app.{}('{}')", kMenuAction, id); }

void on_menu_item_activate(GSimpleAction*, GVariant* parameter, gpointer data) {
  const auto& on_item = *static_cast<std::function<void(std::string_view)>*>(data);
  on_item(g_variant_get_string(parameter, nullptr));
}

}  // namespace

MenuBar standard_menu(std::string_view product_name) {
  return {
      {std::string(product_name),
       {{std::string(kMenuAbout), fmt::format("About {}", product_name), ""},
        {std::string(kMenuQuit), fmt::format("Quit {}", product_name), "<Control>q"}}},
      {"Edit",
       {{std::string(kMenuUndo), "Undo", ""},
        {std::string(kMenuRedo), "Redo", ""},
        {std::string(kMenuCut), "Cut", ""},
        {std::string(kMenuCopy), "Copy", ""},
        {std::string(kMenuPaste), "Paste", ""},
        {std::string(kMenuSelectAll), "Select All", ""}}},
      {"Window", {{std::string(kMenuMinimize), "Minimize", "<Control>m"}}},
  };
}

// The caller owns the returned reference.
GMenuModel* build_menu_model(const MenuBar& menu) {
  GMenu* bar = g_menu_new();
  for (const auto& submenu : menu) {
    GMenu* items = g_menu_new();
    for (const auto& item : submenu.items) {
      GMenuItem* entry = g_menu_item_new(item.text.c_str(), nullptr);
      g_menu_item_set_action_and_target_value(entry, fmt::format("app.{}", kMenuAction).c_str(),
                                              g_variant_new_string(item.id.c_str()));
      g_menu_append_item(items, entry);
      // The menu has copied the entry's attributes, so this reference is no longer needed.
      g_object_unref(entry);
    }
    g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(items));
    g_object_unref(items);
  }
  return G_MENU_MODEL(bar);
}

void install_menu_action(GtkApplication* app, const MenuBar& menu,
                         std::function<void(std::string_view id)> on_item) {
  // A later call keeps the first handler, drops the new one and only sets accelerators.
  if (!g_action_map_lookup_action(G_ACTION_MAP(app), kMenuAction)) {
    GSimpleAction* action = g_simple_action_new(kMenuAction, G_VARIANT_TYPE_STRING);
    auto* handler = new std::function<void(std::string_view)>(std::move(on_item));
    // The signal connection owns the handler and deletes it when it goes.
    g_signal_connect_data(action, "activate", G_CALLBACK(on_menu_item_activate), handler,
                          [](gpointer p, GClosure*) { delete static_cast<std::function<void(std::string_view)>*>(p); },
                          GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
  }
  for (const auto& submenu : menu) {
    for (const auto& item : submenu.items) {
      // Skipped items keep whatever accelerator an earlier call gave them.
      if (item.accelerator.empty()) continue;
      const char* accels[] = {item.accelerator.c_str(), nullptr};
      gtk_application_set_accels_for_action(app, detailed_action(item.id).c_str(), accels);
    }
  }
}

}  // namespace ramifex::shell
