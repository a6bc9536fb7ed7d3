#pragma once
// Reference-counted interfaces: the small part of the component model the
// link modules, Emulink and the simulator's link server are built on.
#include <atomic>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/guid.h"
#include "platform/hresult.h"

// A symbol that each module (program or shared library) keeps to itself, even
// when several modules link the same static code.
#define QW_MODULE_LOCAL __attribute__((visibility("hidden")))
// A symbol a shared library offers to its loader (the server entry points).
#define QW_EXPORT __attribute__((visibility("default")))

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
struct IDispatch;

struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Every interface declares its IID as a static member `iid`, so QueryInterface
// and ComPtr can be typed.
template <class T>
concept ComInterface = requires { T::iid; };

namespace platform {

// Counts live objects and locks of one module (a shared library or program), so
// that the module can say whether it may be unloaded.
class ModuleCount {
 public:
  void Lock() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Unlock() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t Count() const { return count_.load(std::memory_order_acquire); }
  bool CanUnload() const { return Count() == 0; }

 private:
  std::atomic<int32_t> count_{0};
};

// The module count of the module this code is linked into. Hidden, so that a
// shared library's objects never count in the program's count or the reverse.
QW_MODULE_LOCAL ModuleCount& ThisModule();

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Adopts a reference the caller already owns (e.g. from QueryInterface).
  static ComPtr Attach(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

  template <ComInterface U>
  ComPtr<U> As() const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(U::iid, r.PutVoid());
    return r;
  }

 private:
  T* p_ = nullptr;
};

// Implements AddRef/Release with an atomic count and keeps the module count.
// Derive: class Foo : public ComObject<Foo, IBar, IBaz>; QueryInterface answers
// IUnknown, each listed interface, and IDispatch when a listed interface
// derives from it. An object that must not keep its module loaded (a class
// object the module itself holds) declares `static constexpr bool kNoModuleLock = true;`.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() {
    if (CountsInModule()) ThisModule().Lock();
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() {
    if (CountsInModule()) ThisModule().Unlock();
  }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(static_cast<FirstInterface*>(this));
    } else {
      ((iid == Interfaces::iid && !*out ? (*out = static_cast<Interfaces*>(this), 0) : 0), ...);
      if (!*out && iid == IID_IDispatch) (AsDispatch<Interfaces>(out), ...);
      if (!*out) *out = static_cast<Derived*>(this)->QueryExtra(iid);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // Creates an object with one reference held by the returned pointer.
  template <class... Args>
  static ComPtr<Derived> Create(Args&&... args) {
    // New objects start at a count of 0; the returned pointer holds the first reference.
    return ComPtr<Derived>(new Derived(std::forward<Args>(args)...));
  }

  // Override to answer more interfaces (e.g. base interfaces of those listed).
  void* QueryExtra(const IID&) { return nullptr; }

 private:
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  static constexpr bool CountsInModule() {
    if constexpr (requires { Derived::kNoModuleLock; })
      return !Derived::kNoModuleLock;
    else
      return true;
  }
  // The first listed interface that derives from IDispatch answers for it.
  template <class I>
  void AsDispatch(void** out) {
    if constexpr (std::is_base_of_v<IDispatch, I>) {
      if (!*out) *out = static_cast<IDispatch*>(static_cast<I*>(this));
    }
  }

  std::atomic<uint32_t> refs_{0};
};

}  // namespace platform

using platform::ComPtr;
