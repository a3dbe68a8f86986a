/*
 * Builds a control tree from XML skin text. Create reads the skin from a resource or from a
 * literal string and checks that the root is Window. It passes the root's attributes to the paint
 * manager and registers Font elements. It then returns the first child that parses as a control.
 * Parse makes each element's control by tag, falling back to the callback, and sets the manager
 * without initialising. It applies attributes in document order, then recurses into children when
 * the control is a container. Added children are initialised by their container when there is a
 * manager; the returned root is not.
 */
#include "UIDlgBuilder.h"

#include <tinyxml2.h>

#include <functional>
#include <map>

#include "UIButton.h"
#include "UIContainer.h"
#include "UIGifAnim.h"
#include "UIManager.h"
#include "internal.h"

namespace DuiLib {
namespace {

using tinyxml2::XMLElement;

CControlUI* CreateByTag(const std::wstring& tag) {
  // Tags are looked up after internal::FoldCase; a tag not in the table gives null here.
  static const std::map<std::wstring, std::function<CControlUI*()>> kControls = {
      {L"control", [] { return new CControlUI; }},
      {L"container", [] { return new CContainerUI; }},
      {L"verticallayout", [] { return new CVerticalLayoutUI; }},
      {L"horizontallayout", [] { return new CHorizontalLayoutUI; }},
      {L"label", [] { return new CLabelUI; }},
      {L"text", [] { return new CTextUI; }},
      {L"button", [] { return new CButtonUI; }},
      {L"option", [] { return new COptionUI; }},
      {L"gifanim", [] { return new CGifAnimUI; }},
  };
  auto it = kControls.find(internal::FoldCase(tag.c_str()));
  return it == kControls.end() ? nullptr : it->second();
}

CControlUI* Parse(const XMLElement* element, CControlUI* parent, CPaintManagerUI* manager,
                  IDialogBuilderCallback* callback) {
  const std::wstring tag = internal::FromUtf8(element->Name());
  CControlUI* control = CreateByTag(tag);
  // Built-in tags come first, so the callback is only asked about tags the table lacks.
  if (!control && callback) control = callback->CreateControl(tag.c_str());
  if (!control) return nullptr;
  // The manager and parent are set before any attribute, but with bInit false, so DoInit does not
  // run yet.
  control->SetManager(manager, parent, false);
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
    // Attributes are applied in document order, so a later attribute can override an earlier one.
    control->SetAttribute(internal::FromUtf8(a->Name()).c_str(), internal::FromUtf8(a->Value()).c_str());
  }
  // Child elements of a control that is not a container are ignored.
  if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"))) {
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
      // An element that makes no control is skipped along with its subtree; with a manager, Add
      // initialises each child and registers its name.
      if (CControlUI* item = Parse(child, control, manager, callback)) container->Add(item);
    }
  }
  return control;
}

void AddFont(const XMLElement* element, CPaintManagerUI* manager) {
  // A missing id gives -1 and a missing size 12; missing bold, underline and italic are false.
  manager->AddFont(element->IntAttribute("id", -1), internal::FromUtf8(element->Attribute("name")).c_str(),
                   element->IntAttribute("size", 12), element->BoolAttribute("bold"),
                   element->BoolAttribute("underline"), element->BoolAttribute("italic"));
}

// The skin text: from the resources of CPaintManagerUI's module, or given.
bool ReadSkin(STRINGorID xml, STRINGorID type, std::string* text) {
  // An integer id is looked up among the resources of the resource module.
  if (IS_INTRESOURCE(xml.m_lpstr)) {
    const HINSTANCE module = CPaintManagerUI::GetResourceDll();
    const HRSRC resource = ::FindResourceW(module, xml.m_lpstr, type.m_lpstr);
    if (!resource) return false;
    const void* data = ::LockResource(::LoadResource(module, resource));
    if (!data) return false;
    // The resource bytes are copied with their exact size, so no terminating zero is needed.
    text->assign(static_cast<const char*>(data), ::SizeofResource(module, resource));
    return true;
  }
  // Text starting with '<' is the skin itself, turned into UTF-8 for the parser.
  if (xml.m_lpstr && xml.m_lpstr[0] == L'<') {
    *text = internal::ToUtf8(xml.m_lpstr);
    return true;
  }
  return false;  // skin files are not modelled: the program's skins are resources
}

}  // namespace

CControlUI* CDialogBuilder::Create(STRINGorID xml, STRINGorID type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager) {
  std::string text;
  if (!ReadSkin(xml, type, &text)) return nullptr;
  tinyxml2::XMLDocument document;
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return nullptr;
  const XMLElement* window = document.RootElement();
  // A root element that does not match Window by SameText gives no control.
  if (!window || !internal::SameText(internal::FromUtf8(window->Name()).c_str(), L"Window")) return nullptr;
  if (pManager) {
    // Window attributes reach the manager before any control is built.
    for (const tinyxml2::XMLAttribute* a = window->FirstAttribute(); a; a = a->Next()) {
      pManager->SetWindowAttribute(internal::FromUtf8(a->Name()).c_str(), internal::FromUtf8(a->Value()).c_str());
    }
  }
  // Only Font elements before the first control are registered, because the first element that
  // parses ends the loop.
  for (const XMLElement* child = window->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::wstring tag = internal::FromUtf8(child->Name());
    if (internal::SameText(tag.c_str(), L"Font")) {
      if (pManager) AddFont(child, pManager);
    } else if (CControlUI* root = Parse(child, nullptr, pManager, pCallback)) {
      return root;
    }
  }
  return nullptr;
}

}  // namespace DuiLib
