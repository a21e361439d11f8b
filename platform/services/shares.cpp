/*
 * Gives each share kind a fixed lower-case string with static storage; a value outside the enum
 * falls through to "chooser".
 */
#include "platform/services/shares.hpp"

namespace dolvik {

const char* toString(ShareRequest::Kind kind) {
  switch (kind) {
    case ShareRequest::Kind::Chooser:
      return "chooser";
    case ShareRequest::Kind::Email:
      return "email";
    case ShareRequest::Kind::FileEmail:
      return "file-email";
    case ShareRequest::Kind::App:
      return "app";
  }
  return "chooser";
}

}  // namespace dolvik
