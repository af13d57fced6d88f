/*
 * Splits arguments at commas into one flat list, stopping at the first empty item.
 */
#include "list_items.h"

#include <algorithm>

#include "input_error.h"

namespace orvandel_cli {

std::vector<std::string> list_items(const std::vector<std::string> &arguments, const std::string &flag,
                                    const std::string &noun) {
  std::vector<std::string> items;
  for (const std::string &argument : arguments) {
    std::size_t begin = 0;
    while (true) {
      const std::size_t comma = std::min(argument.find(',', begin), argument.size());
      std::string item = argument.substr(begin, comma - begin);
      item.erase(0, std::min(item.find_first_not_of(" \t"), item.size()));
      // For an all-blank item, already emptied above, npos + 1 wraps to 0 and erases nothing.
      item.erase(item.find_last_not_of(" \t") + 1);
      if (item.empty())
        throw InputError(flag + ": " + noun + " " + std::to_string(items.size() + 1) +
                         " is empty: " + quoted_text(argument));
      items.push_back(std::move(item));
      if (comma == argument.size()) break;
      // After a trailing comma begin equals the size, so "1," still yields an empty second item
      // and throws.
      begin = comma + 1;
    }
  }
  return items;
}

}  // namespace orvandel_cli
