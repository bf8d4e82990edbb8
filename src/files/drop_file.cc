// Each format reads in its own batches; a format whose values all come
// before the run's first decision reads everything in the first batch.
#include "files/drop_file.h"

#include <string>

#include "base/text.h"
#include "files/chain_txt.h"
#include "files/door32_sys.h"
#include "files/door_sys.h"
#include "files/dorinfo_def.h"
#include "files/drop_lines.h"
#include "files/file_numbers.h"
#include "files/sfdoors_dat.h"
#include "files/text_record_reader.h"

namespace {

// A backslash separates directories too.
std::string lastComponent(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDorinfo(const std::string& name) {
  return name.size() == 12 && sameWord(name.substr(0, 7), "DORINFO") &&
         sameWord(name.substr(8), ".DEF");
}

}  // namespace

DropFormat dropFormatOf(const std::string& path) {
  const std::string name = lastComponent(path);
  if (sameWord(name, "DOOR32.SYS")) return DropFormat::kDoor32Sys;
  if (sameWord(name, "DOOR.SYS")) return DropFormat::kDoorSys;
  if (isDorinfo(name)) return DropFormat::kDorinfoDef;
  if (sameWord(name, "CHAIN.TXT")) return DropFormat::kChainTxt;
  return DropFormat::kSfdoorsDat;
}

std::string dropKindName(DropFormat format, const std::string& path) {
  switch (format) {
    case DropFormat::kDoor32Sys:
      return "DOOR32.SYS";
    case DropFormat::kDoorSys:
      return "DOOR.SYS";
    case DropFormat::kDorinfoDef: {
      // The node character as it stands when it is printable.
      std::string name = upperCased(lastComponent(path));
      const unsigned char node = static_cast<unsigned char>(name[7]);
      if (node < 0x20 || node > 0x7e) name[7] = '?';
      return name;
    }
    case DropFormat::kChainTxt:
      return "CHAIN.TXT";
    case DropFormat::kSfdoorsDat:
      break;
  }
  return "SFDOORS.DAT";
}

void readDropStart(DropFormat format, const std::string& path, DoorInfo& info) {
  switch (format) {
    case DropFormat::kDoor32Sys:
      return readDoor32Start(info);
    case DropFormat::kDoorSys:
      return readDoorSysStart(info);
    case DropFormat::kDorinfoDef:
      return readDorinfoStart(info, lastComponent(path));
    case DropFormat::kChainTxt:
      return readChainStart(info);
    case DropFormat::kSfdoorsDat:
      return readInfoStart(info);
  }
}

void readDropMiddle(DropFormat format, DoorInfo& info) {
  switch (format) {
    case DropFormat::kDoor32Sys:
      return readDoor32Middle(info);
    case DropFormat::kDoorSys:
      return readDoorSysMiddle(info);
    case DropFormat::kDorinfoDef:
      return readDorinfoMiddle(info);
    case DropFormat::kChainTxt:
      return;
    case DropFormat::kSfdoorsDat:
      return readInfoMiddle(info);
  }
}

void readDropRest(DropFormat format, DoorInfo& info) {
  switch (format) {
    case DropFormat::kDoor32Sys:
      return readDoor32Rest(info);
    case DropFormat::kDoorSys:
      return readDoorSysRest(info);
    case DropFormat::kDorinfoDef:
      return readDorinfoRest(info);
    case DropFormat::kChainTxt:
      return readChainRest(info);
    case DropFormat::kSfdoorsDat:
      return readInfoRest(info);
  }
}

std::string passDoubt(DropFormat format, const std::string& path, const LinesSeen& seen,
                      const std::string& formatDoubt) {
  const std::string kind = dropKindName(format, path);
  if (seen.otherLine != 0)
    return kind + " line " + std::to_string(seen.otherLine) + " ends in " +
           lineEndName(seen.other) + " where line 1 ends in " + lineEndName(seen.first);
  if (seen.controlLine != 0)
    return kind + " line " + std::to_string(seen.controlLine) + " holds a control byte";
  if (!formatDoubt.empty()) return kind + " " + formatDoubt;
  return "";
}
