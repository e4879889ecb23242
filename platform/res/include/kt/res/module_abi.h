// The binary form in which a resource module (a shared library such as "ScenoramaRCU_Eng.so")
// hands its resources to the resource chain: plain C tables, generated at build time from the
// module's declarative resource files, returned by the module's export kResourceTableExport.
// Everything is constant data of the module; the chain copies what it keeps.
#pragma once

#include <cstdint>

extern "C" {

// The version of this layout; a module with another version is refused.
#define KT_RES_TABLE_VERSION 2u

struct KtResString {
  std::uint32_t id;
  const char* text;  // UTF-8
};

// Menu items in pre-order; `level` is the nesting depth (0: top level). A popup is followed by
// its children at level + 1.
struct KtResMenuItem {
  std::uint32_t level;
  std::uint32_t id;
  std::uint32_t flags;  // kt::res::MenuFlag bits
  const char* text;
};

struct KtResMenu {
  std::uint32_t id;
  const KtResMenuItem* items;
  std::uint32_t count;
};

struct KtResControl {
  std::int32_t id;
  const char* class_name;
  const char* text;
  std::uint32_t style;
  std::uint32_t ex_style;
  std::int32_t x, y, cx, cy;
  std::uint32_t help_id;
};

struct KtResDialog {
  std::uint32_t id;  // 0 when named
  const char* name;  // nullptr when numbered
  const char* caption;
  std::uint32_t style;
  std::uint32_t ex_style;
  std::int32_t x, y, cx, cy;
  const char* font_name;
  std::int32_t font_size;
  std::uint32_t help_id;
  const KtResControl* controls;
  std::uint32_t count;
};

struct KtResDialogInitEntry {
  std::int32_t control_id;
  std::uint32_t action;  // kt::res::DialogInitAction
  const char* text;
};

struct KtResDialogInit {
  std::uint32_t id;
  const KtResDialogInitEntry* entries;
  std::uint32_t count;
};

struct KtResToolbar {
  std::uint32_t id;
  std::int32_t button_width;
  std::int32_t button_height;
  const std::uint32_t* commands;
  std::uint32_t count;
};

struct KtResAccelerator {
  std::uint32_t virtual_key;
  std::uint32_t modifiers;  // kt::res::AcceleratorModifier bits
  std::uint32_t command;
};

struct KtResAcceleratorTable {
  std::uint32_t id;
  const KtResAccelerator* entries;
  std::uint32_t count;
};

struct KtResBlob {
  std::uint32_t id;
  const unsigned char* data;
  std::uint32_t size;
};

struct KtResourceTable {
  std::uint32_t version;  // KT_RES_TABLE_VERSION
  const char* module_name;
  const KtResString* strings;
  std::uint32_t string_count;
  const KtResMenu* menus;
  std::uint32_t menu_count;
  const KtResDialog* dialogs;
  std::uint32_t dialog_count;
  const KtResDialogInit* dialog_inits;
  std::uint32_t dialog_init_count;
  const KtResToolbar* toolbars;
  std::uint32_t toolbar_count;
  const KtResBlob* pngs;
  std::uint32_t png_count;
  const KtResBlob* bitmaps;
  std::uint32_t bitmap_count;
  const KtResAcceleratorTable* accelerator_tables;  // since version 2
  std::uint32_t accelerator_table_count;
};

typedef const KtResourceTable* (*KtGetResourceTableFn)();

}  // extern "C"

namespace kt::res {

class ResourceModule;

// The export every resource module has: `const KtResourceTable* KtGetResourceTable()`.
inline constexpr const char* kResourceTableExport = "KtGetResourceTable";

// The component resource exports of a resource library:
// `kt::res::ResourceModule* VHInitComponentResources()`: joins the library's resources to the
//   application's chain (ApplicationResources(), which owns the module from then on) and returns
//   the module, or nullptr when it cannot be made. A second call returns the module it added.
// `int VHGetComponentResourceLocationA(char** out)` / `...W(wchar_t** out)`: the library's own
//   file path, see docs/resources.md for length and buffer ownership.
using InitComponentResourcesFn = ResourceModule* (*)();
using GetComponentResourceLocationAFn = int (*)(char**);
using GetComponentResourceLocationWFn = int (*)(wchar_t**);

}  // namespace kt::res
