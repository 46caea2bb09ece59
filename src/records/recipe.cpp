/*
 * Turns a recipe's JSON into one canonical text, hashes it into the recipe's digest, and accepts a
 * recipe only when its form and its digest both hold. seal_recipe writes the digest that
 * check_recipe later recomputes, so both depend on append_canonical giving the same bytes for the
 * same content; changing its output makes recipes sealed before fail the check. Text comes in
 * through parse_recipe, which limits size and depth before the content is checked. The remaining
 * functions read single parts of a recipe or list how two recipes differ.
 */
#include "records/recipe.h"

#include <algorithm>
#include <map>

#include "records/recipe_args.h"
#include "records/sha256.h"
#include "text/strict_json.h"
#include "text/utf8.h"

namespace quarn::records {
namespace {

// Exactly 64 lowercase hex digits. Capitals are refused, so one digest has one spelling and can be
// compared as text.
bool is_hex_digest(const Json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Appends `text` as a canonical JSON string.
void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Unsigned, because a plain char may be negative for bytes from 0x80 up; those would then pass
  // the `c < 0x20` test and be escaped. As it is, UTF-8 text goes through byte for byte.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Writes without spaces and with sorted member names, so neither layout nor member order in a file
// changes the digest. On failure `out` holds a part of the text, which recipe_canonical_form
// throws away.
Status append_canonical(std::string& out, const Json& value, bool top_level) {
  switch (value.type()) {
    case Json::value_t::object: {
      // std::map orders std::string keys by their bytes, as unsigned characters.
      std::map<std::string, const Json*> members;
      for (const auto& [key, member] : value.items()) {
        // Left out at the top level only: the digest cannot cover itself, and a signature may be
        // added without changing it. A nested `image.digest` is content and stays in.
        if (top_level && (key == "digest" || key == "signature")) continue;
        members.emplace(key, &member);
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        if (!is_valid_utf8(key)) return fail("a member name is not valid UTF-8");
        append_string(out, key);
        out += ':';
        if (Status inner = append_canonical(out, *member, false); !inner) return inner;
      }
      out += '}';
      return {};
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        if (Status inner = append_canonical(out, item, false); !inner) return inner;
      }
      out += ']';
      return {};
    }
    case Json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      if (!is_valid_utf8(text)) return fail("a text is not valid UTF-8");
      append_string(out, text);
      return {};
    }
    // Signed and unsigned numbers print alike, so a 5 held in either way gives the same text.
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return {};
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return {};
    // Refused rather than printed, since one fraction can be written in several ways and each
    // would give another digest. This also refuses 1.0.
    case Json::value_t::number_float: return fail("a recipe holds whole numbers only");
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return {};
    case Json::value_t::null: out += "null"; return {};
    default: return fail("a recipe holds JSON values only");
  }
}

struct Member {
  const char* name;
  Json::value_t type;  // number_integer stands for any whole number
};

// Reports the first member that is missing or of the wrong type, with its path, such as
// `image.digest`. Members not in the list are let through, so a recipe may hold more than is asked
// for.
Status check_members(const Json& object, const std::string& where, std::initializer_list<Member> members) {
  for (const Member& m : members) {
    auto found = object.find(m.name);
    const std::string path = where.empty() ? m.name : where + "." + m.name;
    if (found == object.end()) return fail("not a recipe: `" + path + "` is missing");
    // The parser holds non-negative whole numbers as unsigned. Comparing the type with
    // number_integer alone would refuse them; is_number_integer accepts both kinds.
    const bool fits = m.type == Json::value_t::number_integer ? found->is_number_integer() : found->type() == m.type;
    if (!fits) return fail("not a recipe: `" + path + "` has the wrong type");
  }
  return {};
}

// The one table of policy members: check_policy, recipe_policy and compare_recipes all go through
// it, so an entry added here is known to the three at once.
constexpr std::pair<const char*, bool RecipePolicy::*> kPolicyMembers[] = {
    {"allow_port_changes", &RecipePolicy::allow_port_changes},
    {"require_work_order", &RecipePolicy::require_work_order},
    {"scan_serials", &RecipePolicy::scan_serials},
    {"hands_free", &RecipePolicy::hands_free},
};

// A member that is not in the table is an error and not ignored, so a policy this application
// cannot follow stops the recipe. A known member may be absent; recipe_policy reads that as false.
Status check_policy(const Json& policy) {
  for (const auto& [key, value] : policy.items()) {
    const std::string& name = key;
    const bool known = std::any_of(std::begin(kPolicyMembers), std::end(kPolicyMembers),
                                   [&](const auto& member) { return name == member.first; });
    if (!known) return fail("not a recipe: `policy." + key + "` is not a policy this application knows");
    if (!value.is_boolean()) return fail("not a recipe: `policy." + key + "` has the wrong type");
  }
  return {};
}

// The elements are checked to be texts first, because check_recipe_args_form takes a list of
// strings.
Status check_tool_args(const Json& args) {
  if (!args.is_array()) return fail("not a recipe: `tool_args` has the wrong type");
  std::vector<std::string> list;
  for (const Json& item : args) {
    if (!item.is_string()) return fail("not a recipe: `tool_args` holds an element that is not a text");
    list.push_back(item.get<std::string>());
  }
  if (Status form = check_recipe_args_form(list); !form) return fail("not a recipe: `tool_args`: " + form.error());
  return {};
}

// Walks both values together and adds one entry per difference, with its path. The digest and
// signature at the top level are passed over, as they are in the canonical form.
void compare_values(const std::string& path, const Json& before, const Json& after,
                    std::vector<RecipeDifference>& out) {
  if (before.is_object() && after.is_object()) {
    // This loop covers members in both objects and those gone from `after`, which compare against
    // null; the next one adds only members new in `after`, so none is listed twice.
    for (const auto& [key, value] : before.items()) {
      const std::string child = path.empty() ? key : path + "." + key;
      if (path.empty() && (key == "digest" || key == "signature")) continue;
      auto other = after.find(key);
      compare_values(child, value, other == after.end() ? Json() : *other, out);
    }
    for (const auto& [key, value] : after.items()) {
      if (path.empty() && (key == "digest" || key == "signature")) continue;
      if (!before.contains(key)) out.push_back({path.empty() ? key : path + "." + key, Json(), value});
    }
    return;
  }
  // Arrays of objects (the boards, the manifest) compare item by item; other arrays whole.
  if (before.is_array() && after.is_array() && before.size() == after.size() && !before.empty() &&
      (before.front().is_object() || before.front().is_array())) {
    // A manifest entry is itself an array that begins with a text, so it is compared whole: a
    // changed file shows as `image.manifest[2]` with both entries. Arrays of different lengths do
    // not get here and give one difference for the whole array.
    for (std::size_t i = 0; i < before.size(); ++i) {
      compare_values(path + "[" + std::to_string(i) + "]", before[i], after[i], out);
    }
    return;
  }
  if (before != after) out.push_back({path, before, after});
}

}  // namespace

Result<std::string> recipe_canonical_form(const Json& recipe) {
  std::string out;
  if (Status status = append_canonical(out, recipe, true); !status) return fail(status.error());
  return out;
}

Result<std::string> recipe_content_digest(const Json& recipe) {
  auto canonical = recipe_canonical_form(recipe);
  if (!canonical) return fail(canonical.error());
  return sha256_hex(*canonical);
}

// Works on its own copy. An old digest needs no removal, since the canonical form leaves it out
// and the new one overwrites it; a signature is dropped, so the sealed recipe comes out unsigned.
Result<Json> seal_recipe(Json recipe) {
  if (!recipe.is_object()) return fail("not a recipe: not a JSON object");
  recipe.erase("signature");
  auto digest = recipe_content_digest(recipe);
  if (!digest) return fail(digest.error());
  recipe["digest"] = *digest;
  return recipe;
}

// The order matters: each step uses types that an earlier one has confirmed, as get_ref throws on
// a wrong type and a const `[]` must not be given a missing key. The digest comes last, when the
// form is known to be right.
Status check_recipe(const Json& recipe) {
  if (!recipe.is_object()) return fail("not a recipe: not a JSON object");
  auto format = recipe.find("format");
  if (format == recipe.end() || *format != kRecipeFormat) return fail("not a recipe: no `format` \"quarn-gui recipe\"");
  auto version = recipe.find("format_version");
  if (version == recipe.end() || !version->is_number_integer() || version->get<std::int64_t>() < 1) {
    return fail("not a recipe: no valid `format_version`");
  }
  // Tested before the members, so a newer recipe is reported as newer and not as one with missing
  // or unknown parts.
  if (version->get<std::int64_t>() > kRecipeFormatVersion) {
    return fail("the recipe is of format " + std::to_string(version->get<std::int64_t>()) +
                ", newer than this application reads (" + std::to_string(kRecipeFormatVersion) + ")");
  }
  using T = Json::value_t;
  if (Status s = check_members(recipe, "",
                               {{"name", T::string},
                                {"version", T::number_integer},
                                {"author", T::string},
                                {"created_at", T::string},
                                {"app_version", T::string},
                                {"settings", T::object},
                                {"policy", T::object},
                                {"image", T::object},
                                {"tool", T::object},
                                {"digest", T::string}});
      !s) {
    return s;
  }
  if (Status s = check_policy(recipe["policy"]); !s) return s;
  // `tool_args` and, further down, `signature` are optional: absent is fine, present with a wrong
  // type is not.
  if (auto args = recipe.find("tool_args"); args != recipe.end()) {
    if (Status s = check_tool_args(*args); !s) return s;
  }
  if (recipe["name"].get_ref<const std::string&>().empty()) return fail("not a recipe: `name` is empty");
  if (recipe["version"].get<std::int64_t>() < 1) return fail("not a recipe: `version` is below 1");
  if (Status s = check_members(recipe["image"], "image",
                               {{"digest", T::string},
                                {"file_count", T::number_integer},
                                {"total_bytes", T::number_integer},
                                {"manifest", T::array}});
      !s) {
    return s;
  }
  if (!is_hex_digest(recipe["image"]["digest"])) return fail("not a recipe: `image.digest` is not a SHA-256");
  for (const Json& entry : recipe["image"]["manifest"]) {
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_string() || !entry[1].is_number_integer() ||
        !is_hex_digest(entry[2])) {
      return fail("not a recipe: `image.manifest` holds an entry that is not [path, size, sha256]");
    }
  }
  if (Status s = check_members(recipe["tool"], "tool", {{"sha256", T::string}}); !s) return s;
  if (!is_hex_digest(recipe["tool"]["sha256"])) return fail("not a recipe: `tool.sha256` is not a SHA-256");
  if (auto signature = recipe.find("signature"); signature != recipe.end() && !signature->is_string()) {
    return fail("not a recipe: `signature` has the wrong type");
  }
  // Computed afresh from the content, so a change to any covered member after sealing shows here.
  // The message gives only the first 12 characters of each digest.
  auto digest = recipe_content_digest(recipe);
  if (!digest) return fail("not a recipe: " + digest.error());
  if (*digest != recipe["digest"]) {
    return fail("the recipe's digest does not match its content (expected " + short_digest(*digest) + ", found " +
                short_digest(recipe["digest"].get_ref<const std::string&>()) + ")");
  }
  return {};
}

Result<Json> parse_recipe(std::string_view text) {
  // The size is tested before parsing, so an oversized text costs no parsing work.
  if (text.size() > kMaxRecipeBytes) {
    return fail("not a recipe: the file is larger than " + std::to_string(kMaxRecipeBytes / (1024 * 1024)) + " MiB");
  }
  auto parsed = parse_strict_json(text, [](int depth, Json::parse_event_t, const Json&, const JsonPosition& at) -> Status {
    // Refused while parsing, which also bounds the recursion of append_canonical and
    // compare_values on recipes read here.
    if (depth > kMaxRecipeDepth) return fail("nested deeper than " + std::to_string(kMaxRecipeDepth) + " levels at " + at.here());
    return {};
  });
  if (!parsed) return fail("not a recipe: " + parsed.error());
  if (Status s = check_recipe(*parsed); !s) return fail(s.error());
  return std::move(*parsed);
}

// For a recipe that check_recipe has accepted: `at` throws when `settings` is missing. That check
// does not look inside `settings`, so the product's presence and type are tested here.
Status check_recipe_product(const Json& recipe, const std::set<std::string>& products) {
  const auto product = recipe.at("settings").find("productType");
  if (product == recipe.at("settings").end() || !product->is_string()) return fail("the recipe names no product");
  if (!products.contains(product->get<std::string>())) {
    return fail("the recipe's product " + product->get<std::string>() + " is not in the installed configuration");
  }
  return {};
}

// Never fails: a policy that is absent, or a member that is absent or not a boolean, reads as not
// required.
RecipePolicy recipe_policy(const Json& recipe) {
  RecipePolicy policy;
  const auto found = recipe.find("policy");
  if (found == recipe.end() || !found->is_object()) return policy;
  for (const auto& [key, member] : kPolicyMembers) {
    const auto value = found->find(key);
    // `member` is a pointer to a field of RecipePolicy, so the loop sets each field without naming
    // it.
    policy.*member = value != found->end() && value->is_boolean() && value->get<bool>();
  }
  return policy;
}

// Nullopt and an empty list differ: the first means that the recipe says nothing about arguments,
// the second that it holds none.
std::optional<std::vector<std::string>> recipe_tool_args(const Json& recipe) {
  const auto found = recipe.find("tool_args");
  if (found == recipe.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> args;
  for (const Json& item : *found) {
    if (item.is_string()) args.push_back(item.get<std::string>());
  }
  return args;
}

std::vector<RecipeDifference> compare_recipes(const Json& before, const Json& after) {
  // A policy member that is absent means false: a recipe saved before the member existed
  // and one that says false require the same.
  auto with_whole_policy = [](Json recipe) {
    // The parameter is a copy, so filling in members leaves the caller's recipe alone. A missing
    // `hands_free` against false gives no difference; against true it gives `policy.hands_free`,
    // from false to true.
    if (recipe.is_object() && recipe["policy"].is_object()) {
      for (const auto& member : kPolicyMembers) {
        if (!recipe["policy"].contains(member.first)) recipe["policy"][member.first] = false;
      }
    }
    return recipe;
  };
  std::vector<RecipeDifference> out;
  compare_values("", with_whole_policy(before), with_whole_policy(after), out);
  return out;
}

// For messages only, not for comparing. A text shorter than 12 characters comes back whole.
std::string short_digest(std::string_view digest) { return std::string(digest.substr(0, 12)); }

}  // namespace quarn::records
