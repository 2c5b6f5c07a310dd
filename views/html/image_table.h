// The page's table: one row per image, worst first, with its path (a link to
// its map when it has one), whether it is a plugin VHDX (only in a table
// where some image is not one), its verdict, the failed check (or GPT
// findings), what each of them found in its plain sentence, and the warnings,
// each a check and its sentence; every sentence followed by what to do about
// its check.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "views/html/image_record.h"

namespace vhdx_inspect::views::html {

// Rows in one table at most: the rows after the first kRowsPerTable are in
// further tables of the same columns (fixed layout), each in a <div
// class="rows"> that the browser lays out only near the view. A page of
// 10,000 images opened in 2.7 s instead of 4.3 s (headless chromium).
inline constexpr std::size_t kRowsPerTable = 500;

// `order` lists indices into `records` in the order of the rows; row N (from
// 1) has id "row-N", and its map, when it has one, id "map-N".
// True when some image of `records` is a VHDX that is not a plugin VHDX:
// the table then has the plugin column ("yes", "no", or "—" for an image
// that was not read as a VHDX).
bool HasPluginColumn(const std::vector<ImageRecord>& records);

void AppendImageTable(std::string& out, const std::vector<ImageRecord>& records, const std::vector<std::size_t>& order);

}  // namespace vhdx_inspect::views::html
