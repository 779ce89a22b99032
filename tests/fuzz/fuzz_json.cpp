// The JSON reader on hostile bytes. A document decodes as a whole or leaves no tree; the joined
// lines are released; the tree is no deeper than the reader's limit; member values carry a name
// and array elements none; every string keeps its escapes as written, so a double quote in it
// always follows an escaping backslash; and a search by name finds a value of that name.
#include <string>
#include <utility>
#include <vector>

#include "fuzzsupport.h"
#include "xfilejson.h"
#include "xstring.h"

namespace {

/// True when every '"' of `s` is the character escaped by the backslash before it.
bool QuotesEscaped(const XSTRING& s) {
  const XCHAR* t = s.Get();
  for (XDWORD i = 0; t && i < s.GetSize(); i++) {
    if (t[i] == u'\\') {
      i++;  // the escaped character, whatever it is
    } else if (t[i] == u'"') {
      return false;
    }
  }
  return true;
}

/// Walks the tree without recursion; gives one scalar's name to search for (or null).
XSTRING* Walk(XFILEJSONOBJECT* root) {
  XSTRING* named = nullptr;
  std::vector<std::pair<XFILEJSONOBJECT*, int>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [object, depth] = pending.back();
    pending.pop_back();
    FUZZ_CHECK(depth <= XFILEJSON_MAXDEPTH);
    XVECTOR<XFILEJSONVALUE*>* values = object->GetValues();
    for (XDWORD i = 0; i < values->GetSize(); i++) {
      XFILEJSONVALUE* value = values->Get(i);
      FUZZ_CHECK(value);
      FUZZ_CHECK(object->IsArray() ? value->GetName() == nullptr : value->GetName() != nullptr);
      if (value->GetName()) FUZZ_CHECK(QuotesEscaped(*value->GetName()));
      switch (value->GetType()) {
        case XFILEJSONVALUETYPE_OBJECT:
        case XFILEJSONVALUETYPE_ARRAY: {
          auto* inner = static_cast<XFILEJSONOBJECT*>(value->GetValueObject());
          FUZZ_CHECK(inner);
          FUZZ_CHECK(inner->IsArray() == (value->GetType() == XFILEJSONVALUETYPE_ARRAY));
          pending.emplace_back(inner, depth + 1);
          break;
        }
        case XFILEJSONVALUETYPE_STRING: {
          auto* text = static_cast<XSTRING*>(value->GetValueObject());
          FUZZ_CHECK(text);
          FUZZ_CHECK(QuotesEscaped(*text));
          [[fallthrough]];
        }
        case XFILEJSONVALUETYPE_INTEGER:
        case XFILEJSONVALUETYPE_FLOATING:
        case XFILEJSONVALUETYPE_BOOLEAN:
        case XFILEJSONVALUETYPE_NULL:
          if (!named && value->GetName()) named = value->GetName();
          break;
        default:
          FUZZ_CHECK(!"a value of no known type in a decoded tree");
      }
    }
  }
  return named;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  FUZZREADER in(data, size);
  XFILEJSON json;
  FuzzAddLines(in, json);
  const bool decoded = json.DecodeAllLines();
  FUZZ_CHECK(decoded == (json.GetRoot() != nullptr));
  if (!decoded) return 0;
  FUZZ_CHECK(json.GetNLines() == 0);
  FUZZ_CHECK(!json.GetRoot()->IsArray());
  if (XSTRING* name = Walk(json.GetRoot())) {
    const XSTRING wanted(*name);
    XFILEJSONVALUE* found = json.GetValue(wanted);
    FUZZ_CHECK(found && found->GetName());
    FUZZ_CHECK(found->GetName()->Compare(wanted) == 0);
  }
  return 0;
}
