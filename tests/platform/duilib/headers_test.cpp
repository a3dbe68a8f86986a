// UIlib.h pulls in Windows and C headers only, as the library's does: its
// containers and CDuiString are its own classes, so a source that uses a
// standard container includes that header itself. Should UIlib.h bring in
// <string>, <vector>, <map> or <memory>, the names below become ambiguous and
// this file stops compiling.
#include <UIlib.h>

namespace std {}  // may hold nothing yet

namespace uilib_probe {
struct basic_string {};
struct vector {};
struct map {};
struct unique_ptr {};
struct shared_ptr {};
}  // namespace uilib_probe

namespace uilib_check {
using namespace std;
using namespace uilib_probe;
static_assert(sizeof(basic_string) + sizeof(vector) + sizeof(map) + sizeof(unique_ptr) + sizeof(shared_ptr) > 0,
              "UIlib.h pulls in no standard container or smart pointer");
}  // namespace uilib_check

#include <string>
#include <type_traits>

namespace duilib_test {
namespace {

using DuiLib::CDuiString;
using DuiLib::CPaintManagerUI;
using DuiLib::CStdPtrArray;

static_assert(std::is_same_v<decltype(&CPaintManagerUI::GetOptionGroup), CStdPtrArray* (CPaintManagerUI::*)(LPCTSTR)>,
              "option groups are DuiLib's arrays of pointers");
static_assert(!std::is_same_v<CDuiString, std::wstring> && !std::is_base_of_v<std::wstring, CDuiString>,
              "CDuiString is DuiLib's own text class");

}  // namespace
}  // namespace duilib_test
