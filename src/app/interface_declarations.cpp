#include "app/interface_declarations.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "app/command_table.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"

namespace quarn {
namespace {

// find_board_records -> findBoardRecords; refresh-status -> refreshStatus.
std::string camel_case(std::string_view name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_' || c == '-') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return out;
}

// A member name as TypeScript needs it written: quoted unless it is an identifier.
std::string member(std::string_view name) {
  for (char c : name) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return "\"" + std::string(name) + "\"";
  }
  return std::string(name);
}

}  // namespace

std::string interface_declarations(const Dispatcher& table) {
  std::map<std::string, std::set<std::string>> imports;  // module -> names
  auto use = [&](const TsType& type) {
    if (!type.module.empty()) imports[type.module].insert(type.name);
    return type.text;
  };

  std::ostringstream names;
  std::ostringstream types;
  for (const Command* command : table.commands()) {
    names << "  " << camel_case(command->name) << ": \"" << command->name << "\",\n";
    std::string arguments;
    for (const auto& argument : command->signature.arguments) {
      if (!arguments.empty()) arguments += "; ";
      arguments += member(argument.name) + (argument.optional ? "?: " : ": ") + use(argument.type);
    }
    types << "  " << member(command->name) << ": {\n"
          << "    args: "
          << (!command->signature.declared ? "Record<string, unknown>"
              : arguments.empty()          ? "NoArguments"
                                           : "{ " + arguments + " }")
          << ";\n"
          << "    answer: " << use(command->signature.answer) << ";\n"
          << "  };\n";
  }
  std::ostringstream event_names;
  std::ostringstream payloads;
  for (const EventSignature& event : table.events()) {
    event_names << "  " << camel_case(event.name) << ": \"" << event.name << "\",\n";
    payloads << "  " << member(event.name) << ": " << use(event.payload) << ";\n";
  }

  std::ostringstream out;
  out << "// Written by tools/command-export from the backend's command table; do not edit.\n"
         "// After a change to a command or an event: cmake --build build/linux --target commands-ts\n\n";
  for (const auto& [module, used] : imports) {
    out << "import type {";
    const char* separator = " ";
    for (const std::string& name : used) {
      out << separator << name;
      separator = ", ";
    }
    out << " } from \"../" << module << "\";\n";
  }
  if (!imports.empty()) out << "\n";
  out << "/** A command that takes no arguments. */\n"
         "export type NoArguments = Record<string, never>;\n\n"
         "/** The backend's commands. */\n"
         "export const Commands = {\n"
      << names.str()
      << "} as const;\n\n"
         "/** Each command's arguments and answer. */\n"
         "export interface CommandTypes {\n"
      << types.str()
      << "}\n\n"
         "/** The events between the backend and the interface. */\n"
         "export const Events = {\n"
      << event_names.str()
      << "} as const;\n\n"
         "/** Each event's payload. */\n"
         "export interface EventPayloads {\n"
      << payloads.str() << "}\n";
  return out.str();
}

std::string application_interface_declarations() {
  WorkerPool pool(1);
  Dispatcher table(pool);
  ApplicationServices services(table.application_emitter());
  register_all_commands(table, services);
  return interface_declarations(table);
}

}  // namespace quarn
