// The emulated registry: a tree of keys below the predefined roots, as seen by
// a 32-bit process on 64-bit Windows. Names are case-insensitive and keep the
// case they were created with; values keep their type and bytes exactly.
// Handles carry the access they were opened with, and it is enforced.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/internal.h"
#include "registry/registry_tree.h"
#include "testing.h"

namespace {

using emu::internal::CompareNoCase;
using emu::internal::Inject;

// Orders the children of a key. Names that differ only in case are equivalent here, so a second
// spelling finds the existing key, and enumeration follows the same order.
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return CompareNoCase(a, b) < 0;
    }
};

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A key owns its children, and open handles share that ownership, so a deleted key stays in memory
// until its last handle goes. The parent pointer is raw to avoid an ownership cycle and keeps
// nothing alive: follow it only for a key that is still in the tree.
struct Node {
    std::u16string name;
    Node* parent = nullptr;
    bool deleted = false;
    std::vector<Value> values;  // in the order they were first written
    std::map<std::u16string, std::shared_ptr<Node>, NoCaseLess> children;

    // The pointer goes into the vector, so adding or erasing a value can invalidate it. Callers
    // that append take the address again from back().
    Value* FindValue(std::u16string_view value_name) {
        for (Value& v : values)
            if (CompareNoCase(v.name, value_name) == 0) return &v;
        return nullptr;
    }
};

// What a handle stands for: the key and the access asked for when it was opened, including the
// KEY_WOW64_64KEY bit if it was given.
struct OpenKey {
    std::shared_ptr<Node> node;
    REGSAM access;
};

// The predefined roots are full-access handles that are never closed.
constexpr REGSAM kRootAccess = KEY_ALL_ACCESS;

// All shared state of the emulation. The methods take no lock themselves; callers hold the mutex,
// in the API functions through the KeyCall object.
struct Registry {
    std::mutex mutex;
    std::map<HKEY, std::shared_ptr<Node>> roots;
    std::unordered_map<uintptr_t, OpenKey> handles;
    // Clear does not reset this, so a handle kept across a reset is reported as invalid instead of
    // naming a newer key.
    uintptr_t next_handle = 0x100;
    DWORD forced_disposition = 0;
    std::deque<emu::RegistryCall> calls;  // the latest, for RegistryCalls()

    Registry() { Clear(); }

    // Dropping the handles matters as much as dropping the tree: an old handle would otherwise
    // keep working on a key that is no longer reachable. The roots are made anew at once because
    // IsHklmSoftware uses at(), which throws for a missing root.
    void Clear() {
        roots.clear();
        handles.clear();
        forced_disposition = 0;
        calls.clear();
        for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
            roots[root] = std::make_shared<Node>();
    }

    // Resolves a handle to the key it refers to and the access it grants.
    bool Lookup(HKEY key, OpenKey* out) {
        // Roots are tried first and have no entry in the handle table, so they do not count in
        // OpenKeyCount and closing one erases nothing.
        if (auto root = roots.find(key); root != roots.end()) {
            *out = OpenKey{root->second, kRootAccess};
            return true;
        }
        auto it = handles.find(reinterpret_cast<uintptr_t>(key));
        if (it == handles.end()) return false;
        *out = it->second;
        return true;
    }

    // Every open gets a new value, 0x100, 0x104, 0x108 and so on, even for a key that is already
    // open, so each must be closed separately.
    HKEY AddHandle(std::shared_ptr<Node> node, REGSAM access) {
        const uintptr_t value = next_handle;
        next_handle += 4;
        handles[value] = OpenKey{std::move(node), access};
        return reinterpret_cast<HKEY>(value);
    }

    // The parent is compared by address, so a key called SOFTWARE elsewhere, for example below
    // HKEY_CURRENT_USER, does not count. A root has a null parent and is not matched either.
    bool IsHklmSoftware(const Node* node) const {
        return node->parent == roots.at(HKEY_LOCAL_MACHINE).get() &&
               CompareNoCase(node->name, u"SOFTWARE") == 0;
    }
};

// Built on first use, which C++ makes thread-safe and which avoids depending on the initialization
// order of other globals.
Registry& Reg() {
    static Registry registry;
    return registry;
}

std::vector<std::u16string> SplitPath(const WCHAR* path) {
    std::vector<std::u16string> parts;
    if (path == nullptr) return parts;
    std::u16string current;
    for (const WCHAR* p = path; *p != 0; ++p) {
        if (*p == u'\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// Keys below HKLM\SOFTWARE that both views share (a part of the documented
// list); everything else below it is redirected for the 32-bit view.
bool IsSharedBelowSoftware(const std::vector<std::u16string>& rest) {
    static const std::vector<std::vector<std::u16string>> shared = {
        {u"Policies"},
        {u"RegisteredApplications"},
        {u"Microsoft", u"Windows", u"CurrentVersion", u"Policies"},
        {u"Microsoft", u"Windows NT", u"CurrentVersion", u"ProfileList"},
        {u"Microsoft", u"Windows NT", u"CurrentVersion", u"Time Zones"},
    };
    for (const auto& prefix : shared) {
        // The whole prefix must be there. Microsoft\Windows has two parts against the four of the
        // Policies entry, so it is redirected, while Microsoft\Windows\CurrentVersion\Policies\X
        // is shared. This test also keeps std::equal from reading past the end of rest.
        if (rest.size() < prefix.size()) continue;
        if (std::equal(prefix.begin(), prefix.end(), rest.begin(),
                       [](const auto& a, const auto& b) { return CompareNoCase(a, b) == 0; }))
            return true;
    }
    return false;
}

// Walks `parts` from `start`. With `create`, missing keys are made and
// `created` tells whether the last one was new. The 32-bit view (no
// KEY_WOW64_64KEY) passes through HKLM\SOFTWARE\WOW6432Node.
std::shared_ptr<Node> Walk(Registry& reg, std::shared_ptr<Node> start,
                           const std::vector<std::u16string>& parts, REGSAM access, bool create,
                           bool* created) {
    const bool view32 = (access & KEY_WOW64_64KEY) == 0;
    std::vector<std::u16string> path;
    std::shared_ptr<Node> node = std::move(start);
    bool made_last = false;
    // Moves node one level down. made_last is set on every successful step, so at the end it
    // describes the last step alone; creating a parent on the way does not show if the final key
    // already existed.
    auto step = [&](const std::u16string& name) -> bool {
        auto it = node->children.find(name);
        if (it != node->children.end()) {
            node = it->second;
            made_last = false;
            return true;
        }
        // Only a walk without create can fail, so callers that pass true need no null check.
        if (!create) return false;
        auto child = std::make_shared<Node>();
        child->name = name;
        // The parent must be taken before node moves on to the child.
        child->parent = node.get();
        node->children[name] = child;
        node = child;
        made_last = true;
        return true;
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!step(parts[i])) return nullptr;
        // Runs right after the step into HKLM\SOFTWARE. In the 32-bit view SOFTWARE\Tool becomes
        // SOFTWARE\WOW6432Node\Tool, and SOFTWARE alone leads to WOW6432Node itself, since an
        // empty rest is not shared.
        if (view32 && reg.IsHklmSoftware(node.get())) {
            std::vector<std::u16string> rest(parts.begin() + static_cast<long>(i) + 1, parts.end());
            const bool names_wow =
                !rest.empty() && CompareNoCase(rest.front(), u"WOW6432Node") == 0;
            // A path that already names WOW6432Node gets no second one. Where the extra step is
            // needed and create is false, a missing WOW6432Node makes the whole path not found.
            if (!names_wow && !IsSharedBelowSoftware(rest) && !step(u"WOW6432Node")) return nullptr;
        }
    }
    if (created != nullptr) *created = made_last;
    return node;
}

// Flags the whole subtree because handles may be open on any key in it. Taking the keys out of the
// tree would not be enough: those handles still reach their nodes, and the flag is what makes
// KeyCall answer ERROR_KEY_DELETED.
void MarkDeleted(Node* node) {
    node->deleted = true;
    for (auto& [name, child] : node->children) MarkDeleted(child.get());
}

const WCHAR kEmptyName[] = {0};

// Turns null into an empty string, since building a std::u16string from a null pointer is
// undefined.
std::u16string NameOf(const WCHAR* name) { return name != nullptr ? name : kEmptyName; }

// Keeps the arguments of a call for RegistryCalls(), before anything can
// fail, so injected and refused calls are kept too.
constexpr size_t kRememberedCalls = 64;

// Takes and releases the lock on its own, so it must run before the KeyCall of the same function:
// the mutex is not recursive. The list keeps the latest 64 calls, and the 65th pushes out the
// first.
void Remember(emu::RegistryCall call) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    if (reg.calls.size() == kRememberedCalls) reg.calls.pop_front();
    reg.calls.push_back(std::move(call));
}

// The steps that every call on a key begins with, in this order: the
// injected fault, the caller's arguments, the registry's lock, the key that
// the handle names, the access the call needs, and whether that key still
// exists. When `code` is ERROR_SUCCESS, `key` is the key and the registry
// stays locked until the call is done.
struct KeyCall {
    static constexpr bool kDeletedKeyAllowed = true;

    // On an injected fault or bad arguments it returns before locking, and key stays empty, so
    // callers must test code before they touch key.
    KeyCall(const char* call, const WCHAR* name, bool arguments_valid, HKEY handle,
            REGSAM needed_access, bool deleted_key_allowed = false) {
        DWORD injected = 0;
        if (Inject(call, name, &injected)) {
            code = static_cast<LSTATUS>(injected);
            return;
        }
        if (!arguments_valid) {
            code = ERROR_INVALID_PARAMETER;
            return;
        }
        Registry& reg = Reg();
        lock = std::unique_lock(reg.mutex);
        // All needed bits must be granted. A handle opened with KEY_READ (0x20019) lacks
        // KEY_SET_VALUE (0x0002), so a write through it is denied; a needed access of 0 passes for
        // every handle.
        if (!reg.Lookup(handle, &key))
            code = ERROR_INVALID_HANDLE;
        else if ((key.access & needed_access) != needed_access)
            code = ERROR_ACCESS_DENIED;
        else if (key.node->deleted && !deleted_key_allowed)
            code = ERROR_KEY_DELETED;
    }

    std::unique_lock<std::mutex> lock;  // first, so that the key is let go under it
    LSTATUS code = ERROR_SUCCESS;
    OpenKey key;
};

}  // namespace

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                               DWORD dwOptions, REGSAM samDesired,
                               const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
    Remember({"RegCreateKeyExW", NameOf(lpSubKey), samDesired, lpClass != nullptr,
              lpSecurityAttributes != nullptr, 0, 0});
    // The needed access is 0, so the rights of the parent handle are not tested; samDesired is
    // recorded on the new handle and tested when that one is used.
    KeyCall call("RegCreateKeyExW", lpSubKey,
                 lpSubKey != nullptr && phkResult != nullptr && Reserved == 0 &&
                     dwOptions == REG_OPTION_NON_VOLATILE,
                 hKey, 0);
    if (call.code != ERROR_SUCCESS) return call.code;
    Registry& reg = Reg();
    bool created = false;
    // The view comes from samDesired and not from the handle hKey. The node pointer is declared
    // after call and so is released before the registry is unlocked.
    auto node = Walk(reg, call.key.node, SplitPath(lpSubKey), samDesired, true, &created);
    *phkResult = reg.AddHandle(node, samDesired);
    if (lpdwDisposition != nullptr) {
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        // Changes only what the caller is told; the key has already been created or opened as
        // usual.
        if (reg.forced_disposition != 0) *lpdwDisposition = reg.forced_disposition;
    }
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                             PHKEY phkResult) {
    Remember({"RegOpenKeyExW", NameOf(lpSubKey), samDesired, false, false, 0, 0});
    KeyCall call("RegOpenKeyExW", lpSubKey, phkResult != nullptr && ulOptions == 0, hKey, 0);
    if (call.code != ERROR_SUCCESS) return call.code;
    Registry& reg = Reg();
    // Nothing is created on the way, so a missing key at any level gives ERROR_FILE_NOT_FOUND and
    // phkResult is not written.
    auto node = Walk(reg, call.key.node, SplitPath(lpSubKey), samDesired, false, nullptr);
    if (!node) return ERROR_FILE_NOT_FOUND;
    *phkResult = reg.AddHandle(node, samDesired);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
    // Data without a size pointer is refused here, which is why lpcbData can be dereferenced below
    // whenever lpData is set.
    KeyCall call("RegQueryValueExW", lpValueName,
                 lpReserved == nullptr && (lpData == nullptr || lpcbData != nullptr), hKey,
                 KEY_QUERY_VALUE);
    if (call.code != ERROR_SUCCESS) return call.code;
    const Value* value = call.key.node->FindValue(lpValueName ? lpValueName : kEmptyName);
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    const auto size = static_cast<DWORD>(value->data.size());
    if (lpType != nullptr) *lpType = value->type;
    // With a buffer of 4 bytes for an 8-byte value the caller gets ERROR_MORE_DATA, the size 8 and
    // the type, but no data. With a null lpData the same size comes back with success, which is
    // how callers ask for it first.
    if (lpData != nullptr && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData != nullptr && size != 0) std::memcpy(lpData, value->data.data(), size);
    if (lpcbData != nullptr) *lpcbData = size;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                              const BYTE* lpData, DWORD cbData) {
    Remember({"RegSetValueExW", NameOf(lpValueName), 0, false, false, dwType, cbData});
    KeyCall call("RegSetValueExW", lpValueName, Reserved == 0 && (lpData != nullptr || cbData == 0),
                 hKey, KEY_SET_VALUE);
    if (call.code != ERROR_SUCCESS) return call.code;
    Node& node = *call.key.node;
    const std::u16string name = lpValueName ? lpValueName : kEmptyName;
    Value* value = node.FindValue(name);
    if (value == nullptr) {
        // The value is added with a placeholder type and filled below, so new and existing values
        // share one path, and an overwritten value keeps its position and the case of its name.
        node.values.push_back(Value{name, REG_NONE, {}});
        value = &node.values.back();
    }
    value->type = dwType;
    // The bytes are stored as given, with no terminator added for string types. A null lpData
    // passed the checks only with cbData 0, which makes an empty range.
    value->data.assign(lpData, lpData + cbData);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    KeyCall call("RegDeleteValueW", lpValueName, true, hKey, KEY_SET_VALUE);
    if (call.code != ERROR_SUCCESS) return call.code;
    auto& values = call.key.node->values;
    const std::u16string_view name = lpValueName ? lpValueName : kEmptyName;
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const Value& v) { return CompareNoCase(v.name, name) == 0; });
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    // Later values move down by one, so a caller that deletes while it enumerates must not advance
    // the index after a deletion.
    values.erase(it);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    KeyCall call("RegDeleteTreeW", lpSubKey, true, hKey, 0);
    if (call.code != ERROR_SUCCESS) return call.code;
    const std::shared_ptr<Node>& key = call.key.node;
    // Uses the view of the handle, not one passed by the caller. Through a root, whose access
    // lacks KEY_WOW64_64KEY, SOFTWARE\Tool therefore means the key below WOW6432Node.
    auto node = Walk(Reg(), key, SplitPath(lpSubKey), call.key.access, false, nullptr);
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (node == key) {  // no subkey: empty the key itself
        // The key itself is not marked, so its handle stays usable on the emptied key, while
        // handles to its former subkeys report deletion.
        for (auto& [name, child] : node->children) MarkDeleted(child.get());
        node->children.clear();
        node->values.clear();
        return ERROR_SUCCESS;
    }
    // Marking comes before the erase, while the subtree is still linked together; the local node
    // pointer keeps the key, and the name passed to erase, alive through the removal.
    MarkDeleted(node.get());
    node->parent->children.erase(node->name);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    KeyCall call("RegEnumValueW", nullptr,
                 lpValueName != nullptr && lpcchValueName != nullptr && lpReserved == nullptr &&
                     (lpData == nullptr || lpcbData != nullptr),
                 hKey, KEY_QUERY_VALUE);
    if (call.code != ERROR_SUCCESS) return call.code;
    const std::vector<Value>& values = call.key.node->values;
    // This is the normal end of an enumeration that counts up from 0.
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& value = values[dwIndex];
    const auto size = static_cast<DWORD>(value.data.size());
    // The name count includes room for the terminator on input but not on output: "abc" needs at
    // least 4 and comes back as 3. Both buffers are checked before anything is copied, so a failed
    // call writes no partial name or data and can be repeated with the same index.
    if (*lpcchValueName <= value.name.size() || (lpData != nullptr && *lpcbData < size)) {
        if (lpcbData != nullptr) *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    std::copy(value.name.begin(), value.name.end(), lpValueName);
    lpValueName[value.name.size()] = 0;
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    if (lpType != nullptr) *lpType = value.type;
    if (lpData != nullptr && size != 0) std::memcpy(lpData, value.data.data(), size);
    if (lpcbData != nullptr) *lpcbData = size;
    return ERROR_SUCCESS;
}

// The subkeys in the registry's order of names (without regard to case). The
// class and the last write time are not kept, and a caller that asks for
// them is refused (87) rather than given a guess.
LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                             LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                             PFILETIME lpftLastWriteTime) {
    KeyCall call("RegEnumKeyExW", nullptr,
                 lpName != nullptr && lpcchName != nullptr && lpReserved == nullptr &&
                     lpClass == nullptr && lpcchClass == nullptr && lpftLastWriteTime == nullptr,
                 hKey, KEY_ENUMERATE_SUB_KEYS);
    if (call.code != ERROR_SUCCESS) return call.code;
    const auto& children = call.key.node->children;
    if (dwIndex >= children.size()) return ERROR_NO_MORE_ITEMS;
    // Takes the name from the key itself; std::next walks the map from its start, so the cost
    // grows with the index. Creating or deleting subkeys between calls can shift the indexes.
    const std::u16string& name = std::next(children.begin(), dwIndex)->second->name;
    // Equal is already too small, because the terminator needs one more unit.
    if (*lpcchName <= name.size()) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), lpName);
    lpName[name.size()] = 0;
    *lpcchName = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// A handle of a deleted key still closes; the predefined roots are never closed.
LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    KeyCall call("RegCloseKey", nullptr, true, hKey, 0, KeyCall::kDeletedKeyAllowed);
    if (call.code != ERROR_SUCCESS) return call.code;
    // If this was the last owner of a deleted key, the node is freed once the KeyCall also lets go
    // of it, still under the lock.
    Reg().handles.erase(reinterpret_cast<uintptr_t>(hKey));
    return ERROR_SUCCESS;
}

namespace emu {

size_t OpenKeyCount() {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    return reg.handles.size();
}

// A value other than 0 is reported by later RegCreateKeyExW calls until it is set to 0 or the
// registry is cleared.
void SetCreateDisposition(DWORD disposition) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    reg.forced_disposition = disposition;
}

std::vector<RegistryCall> RegistryCalls() {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    // Returns a copy, oldest first, so the caller can read it without the lock.
    return {reg.calls.begin(), reg.calls.end()};
}

namespace internal {
void ResetRegistry() {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    reg.Clear();
}

namespace {

RegistryKeyData KeyData(HKEY root, const std::u16string& path, const Node& node) {
    RegistryKeyData key{root, path, {}};
    for (const Value& v : node.values) key.values.push_back({v.name, v.type, v.data});
    return key;
}

void AppendSubkeys(HKEY root, const std::u16string& path, const Node& node,
                   std::vector<RegistryKeyData>& out) {
    for (const auto& [name, child] : node.children) {
        // Paths are built from the stored names and are relative to the root, without a leading
        // backslash. They show the real tree, so WOW6432Node appears as an ordinary part.
        const std::u16string child_path = path.empty() ? child->name : path + u'\\' + child->name;
        // A key is written before its subkeys, and also when it has no values, so empty keys
        // survive a snapshot and its replay.
        out.push_back(KeyData(root, child_path, *child));
        AppendSubkeys(root, child_path, *child, out);
    }
}

}  // namespace

std::vector<RegistryKeyData> SnapshotRegistry() {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    std::vector<RegistryKeyData> keys;
    for (const auto& [root, node] : reg.roots) {
        // A root exists anyway after a Clear, so it is listed only when it has values to restore.
        if (!node->values.empty()) keys.push_back(KeyData(root, u"", *node));
        AppendSubkeys(root, u"", *node, keys);
    }
    return keys;
}

void ReplaceRegistry(const std::vector<RegistryKeyData>& keys) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    // Also closes all handles and drops the remembered calls and the forced disposition. Keys that
    // are not in the list are gone afterwards.
    reg.Clear();
    for (const RegistryKeyData& key : keys) {
        auto root = reg.roots.find(key.root);
        // Entries for a root outside the four predefined ones are skipped without an error.
        if (root == reg.roots.end()) continue;
        // The paths are physical: no view redirection on the way.
        auto node =
            Walk(reg, root->second, SplitPath(key.path.c_str()), KEY_WOW64_64KEY, true, nullptr);
        for (const RegistryValueData& v : key.values) {
            // A name repeated within a key, in any case, overwrites the earlier entry, so the last
            // one in the list wins.
            Value* value = node->FindValue(v.name);
            if (value == nullptr) {
                node->values.push_back(Value{v.name, REG_NONE, {}});
                value = &node->values.back();
            }
            value->type = v.type;
            value->data = v.data;
        }
    }
}
}  // namespace internal
}  // namespace emu
