// SPDX-License-Identifier: MIT
// concord._concord: the files library's C interface for Python. The
// package around it (concord/__init__.py) turns JSON into Python values;
// this module only moves texts and bytes, and lets go of the interpreter
// lock while a file is read, changed or saved, so that threads working on
// different files run at once.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "batch_calls.h"
#include "concord/files.h"

namespace py = pybind11;

namespace {

// concord.Error, handed over by the package once it is defined.
py::object& ErrorClass() {
  // Allocated on the heap because destroying a static py::object at process exit would drop a
  // reference after the interpreter has gone. It starts out as a null handle, which Raise tests
  // for, and stays so until _set_error_class stores a class in it.
  static py::object* error = new py::object();  // never destroyed: outlives the interpreter
  return *error;
}

// Turns a library error into a Python exception. It builds Python objects, so the interpreter lock
// must be held: callers first leave the scope that released it.
[[noreturn]] void Raise(const concord_error& err) {
  py::object error = ErrorClass();
  // Before the package has handed over its class there is nothing to instantiate; pybind11 turns
  // this std::runtime_error into a Python RuntimeError with the same message.
  if (!error) throw std::runtime_error(err.message);
  // The library's messages are UTF-8; a damaged one still reads.
  PyObject* text =
      PyUnicode_DecodeUTF8(err.message, static_cast<Py_ssize_t>(strlen(err.message)), "replace");
  // A null here means Python has already set its own exception, and error_already_set picks that
  // one up.
  if (text == nullptr) throw py::error_already_set();
  // The decoded text is a new reference, so it is stolen rather than borrowed; borrowing would
  // leak it. The instance is built with the numeric code first and the message second.
  py::object instance = error(err.code, py::reinterpret_steal<py::str>(text));
  PyErr_SetObject(error.ptr(), instance.ptr());
  // error_already_set fetches the exception set just above and carries it through the C++ frames
  // until pybind11 gives it back to Python.
  throw py::error_already_set();
}

// Needs the interpreter lock whenever status is not CONCORD_OK, because Raise does.
void Check(concord_status status, const concord_error& err) {
  if (status != CONCORD_OK) Raise(err);
}

// Takes over a text the library allocated: copies it, then gives the buffer back through
// concord_free, so the pointer is dead afterwards. A null pointer becomes an empty string, so a
// caller for whom null has its own meaning, such as GetJson, must test for it first.
std::string Take(char* text) {
  std::string out = text == nullptr ? std::string() : std::string(text);
  concord_free(text);
  return out;
}

// Owns one library handle and serialises its use. The destructor closes the handle, so copying is
// deleted: two copies would close the same one twice.
class File {
 public:
  explicit File(concord_file* file) : file_(file) {}
  ~File() { concord_close(file_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static std::unique_ptr<File> Open(const std::string& path, unsigned flags) {
    concord_error err{};
    concord_file* file = nullptr;
    {
      // The path is already a C++ string here, so no Python object is touched while the lock is
      // released.
      py::gil_scoped_release release;
      file = concord_open(path.c_str(), flags, &err);
    }
    // The null handle decides failure, not err.code. The test stands outside the block above
    // because Raise needs the interpreter lock back.
    if (file == nullptr) Raise(err);
    return std::make_unique<File>(file);
  }

  static std::unique_ptr<File> OpenMemory(const py::bytes& data, const std::string& hint,
                                          unsigned flags) {
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    // Lends the bytes object's own buffer without copying it. Because the size is asked for too,
    // data with zero bytes inside is accepted whole.
    if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
    concord_error err{};
    concord_file* file = nullptr;
    {
      // The bytes object is kept alive by the caller's reference.
      py::gil_scoped_release release;
      file = concord_open_memory(bytes, static_cast<size_t>(size),
                                 hint.empty() ? nullptr : hint.c_str(), flags, &err);
    }
    if (file == nullptr) Raise(err);
    return std::make_unique<File>(file);
  }

  std::string ReadJson(const std::string& form) {
    char* json = nullptr;
    // An empty form, the default on the Python side, reaches the library as a null pointer.
    Call([&](concord_file* f, concord_error* err) {
      return concord_read_json(f, form.empty() ? nullptr : form.c_str(), &json, err);
    });
    return Take(json);
  }

  // None when the file does not hold the property.
  py::object GetJson(const std::string& name) {
    char* json = nullptr;
    Call([&](concord_file* f, concord_error* err) {
      return concord_get(f, name.c_str(), &json, err);
    });
    // Call has already thrown if the library reported an error, so null here can only come with a
    // successful status. The test must precede Take, which would turn null into an empty text.
    if (json == nullptr) return py::none();
    return py::str(Take(json));
  }

  std::pair<std::string, bool> CheckJson() {
    char* json = nullptr;
    int problems = 0;
    Call([&](concord_file* f, concord_error* err) {
      return concord_check_json(f, &json, &problems, err);
    });
    // pybind11 hands the pair to Python as a tuple of the JSON text and a bool.
    return {Take(json), problems != 0};
  }

  void Set(const std::string& name, const std::string& value) {
    Call([&](concord_file* f, concord_error* err) {
      return concord_set(f, name.c_str(), value.c_str(), err);
    });
  }

  void SetList(const std::string& name, const std::vector<std::string>& items) {
    // The pointers borrow from items, which the caller keeps alive until Call returns; no string
    // is copied.
    std::vector<const char*> pointers;
    for (const std::string& item : items) pointers.push_back(item.c_str());
    Call([&](concord_file* f, concord_error* err) {
      return concord_set_list(f, name.c_str(), pointers.data(), pointers.size(), err);
    });
  }

  void AddItem(const std::string& name, const std::string& item) {
    Call([&](concord_file* f, concord_error* err) {
      return concord_add_item(f, name.c_str(), item.c_str(), err);
    });
  }

  void RemoveItem(const std::string& name, const std::string& item) {
    Call([&](concord_file* f, concord_error* err) {
      return concord_remove_item(f, name.c_str(), item.c_str(), err);
    });
  }

  void AddItemWith(const std::string& name, const std::string& item, unsigned flags) {
    Call([&](concord_file* f, concord_error* err) {
      return concord_add_item_with(f, name.c_str(), item.c_str(), flags, err);
    });
  }

  void RemoveItemWith(const std::string& name, const std::string& item, unsigned flags) {
    Call([&](concord_file* f, concord_error* err) {
      return concord_remove_item_with(f, name.c_str(), item.c_str(), flags, err);
    });
  }

  void RenameItem(const std::string& name, const std::string& from, const std::string& to) {
    Call([&](concord_file* f, concord_error* err) {
      return concord_rename_item(f, name.c_str(), from.c_str(), to.c_str(), err);
    });
  }

  void Remove(const std::string& name) {
    Call([&](concord_file* f, concord_error* err) { return concord_remove(f, name.c_str(), err); });
  }

  void Sync(unsigned mode) {
    Call([&](concord_file* f, concord_error* err) { return concord_sync(f, mode, err); });
  }

  bool Changed() {
    // Waits for the mutex with the interpreter lock still held, unlike Call. This works because
    // Call and Close give up the mutex before they ask for the interpreter lock again.
    std::lock_guard<std::mutex> lock(mutex_);
    return concord_changed(file_) != 0;
  }

  void Save() {
    Call([&](concord_file* f, concord_error* err) { return concord_save(f, err); });
  }

  void SaveTo(const std::string& path) {
    Call(
        [&](concord_file* f, concord_error* err) { return concord_save_to(f, path.c_str(), err); });
  }

  py::bytes SaveMemory() {
    void* data = nullptr;
    size_t size = 0;
    Call([&](concord_file* f, concord_error* err) {
      return concord_save_memory(f, &data, &size, err);
    });
    // py::bytes copies the data, so the library's buffer can be freed right after. Creating it
    // needs the interpreter lock, which Call has taken back by now.
    py::bytes out(static_cast<const char*>(data), size);
    concord_free(data);
    return out;
  }

  void Close() {
    py::gil_scoped_release release;
    // Waits for a call still running on another thread, so the handle is not closed under it.
    std::lock_guard<std::mutex> lock(mutex_);
    concord_close(file_);
    // Null marks the file as closed: later operations that go through Call raise an error instead
    // of using a dead handle.
    file_ = nullptr;
  }

 private:
  // Runs a call of the C interface without the interpreter lock. One file
  // takes one call at a time, whichever threads share it.
  template <typename Work>
  void Call(Work&& work) {
    concord_error err{};
    concord_status status = CONCORD_OK;
    // Only noted inside the block and raised after it, since raising needs the interpreter lock.
    bool closed = false;
    {
      py::gil_scoped_release release;
      // Declared after release, so it is destroyed first: the mutex is free before the interpreter
      // lock is awaited. In the opposite order this thread could hold the mutex while waiting for
      // a thread in Changed that holds the interpreter lock and waits for the mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      if (file_ == nullptr) {
        closed = true;
      } else {
        // Runs without the interpreter lock, so the work passed in may use only C++ data, never
        // Python objects.
        status = work(file_, &err);
      }
    }
    if (closed) {
      // The library was not called, so the error is filled in here and takes the same route as its
      // own errors.
      err.code = CONCORD_ERR_ARGUMENT;
      snprintf(err.message, sizeof err.message, "the file is closed");
      Raise(err);
    }
    Check(status, err);
  }

  std::mutex mutex_;
  concord_file* file_;
};

// A whole read in one call: open, read and close without the interpreter
// lock, which the thread then takes back once instead of once per step.
std::string ReadPath(const std::string& path, unsigned flags, const std::string& form) {
  concord_error err{};
  concord_status status = CONCORD_OK;
  char* json = nullptr;
  {
    py::gil_scoped_release release;
    if (concord_file* file = concord_open(path.c_str(), flags, &err)) {
      status = concord_read_json(file, form.empty() ? nullptr : form.c_str(), &json, &err);
      // Closed whether or not the read succeeded; err keeps what the read reported, as closing
      // takes no error argument.
      concord_close(file);
    } else {
      // If opening failed without leaving a code, CONCORD_ERR_OPEN stands in. Otherwise Check
      // would see CONCORD_OK and the caller would get an empty text instead of an exception.
      status = err.code != CONCORD_OK ? static_cast<concord_status>(err.code) : CONCORD_ERR_OPEN;
    }
  }
  Check(status, err);
  return Take(json);
}

}  // namespace

PYBIND11_MODULE(_concord, m) {
  m.doc() = "The concord files library (use the concord package, not this module)";
  // Has to be called before a failure can raise the package's own class; until then Raise falls
  // back to a runtime error.
  m.def("_set_error_class", [](py::object error) { ErrorClass() = std::move(error); });
  m.def("version", [] { return std::string(concord_version()); });
  m.def("extensions", [] { return std::string(concord_extensions()); });
  // The casts turn the library's constants into plain Python integers, the type the flags
  // parameters below accept.
  m.attr("OPEN_READ_ONLY") = static_cast<unsigned>(CONCORD_OPEN_READ_ONLY);
  m.attr("OPEN_SIDECAR_ALWAYS") = static_cast<unsigned>(CONCORD_OPEN_SIDECAR_ALWAYS);
  m.attr("OPEN_SIDECAR_NEVER") = static_cast<unsigned>(CONCORD_OPEN_SIDECAR_NEVER);
  m.attr("OPEN_SIDECAR_WITH_EXTENSION") =
      static_cast<unsigned>(CONCORD_OPEN_SIDECAR_WITH_EXTENSION);
  m.attr("ITEM_WITH_ANCESTORS") = static_cast<unsigned>(CONCORD_ITEM_WITH_ANCESTORS);
  m.attr("ITEM_WITH_SUBTREE") = static_cast<unsigned>(CONCORD_ITEM_WITH_SUBTREE);
  // These are the values that arrive as the first argument of the error class when Raise builds an
  // instance.
  m.attr("ERR_ARGUMENT") = static_cast<int>(CONCORD_ERR_ARGUMENT);
  m.attr("ERR_OPEN") = static_cast<int>(CONCORD_ERR_OPEN);
  m.attr("ERR_READ") = static_cast<int>(CONCORD_ERR_READ);
  m.attr("ERR_CHANGE") = static_cast<int>(CONCORD_ERR_CHANGE);
  m.attr("ERR_READ_ONLY") = static_cast<int>(CONCORD_ERR_READ_ONLY);
  m.attr("ERR_SAVE") = static_cast<int>(CONCORD_ERR_SAVE);
  m.attr("ERR_EXISTS") = static_cast<int>(CONCORD_ERR_EXISTS);
  m.attr("ERR_MEMORY") = static_cast<int>(CONCORD_ERR_MEMORY);
  m.attr("ERR_INTERNAL") = static_cast<int>(CONCORD_ERR_INTERNAL);
  m.attr("ERR_BUSY") = static_cast<int>(CONCORD_ERR_BUSY);
  m.attr("ERR_HANDLE") = static_cast<int>(CONCORD_ERR_HANDLE);

  m.def("read_path", &ReadPath, py::arg("path"), py::arg("flags"), py::arg("form"));

  // No constructor is bound, so Python obtains a File only from open or open_memory, and each one
  // starts with a handle the library really returned.
  py::class_<File>(m, "File")
      .def_static("open", &File::Open, py::arg("path"), py::arg("flags") = 0)
      .def_static("open_memory", &File::OpenMemory, py::arg("data"), py::arg("hint") = "",
                  py::arg("flags") = 0)
      .def("read_json", &File::ReadJson, py::arg("form") = "")
      .def("get_json", &File::GetJson)
      .def("check_json", &File::CheckJson)
      .def("set", &File::Set)
      .def("set_list", &File::SetList)
      .def("add_item", &File::AddItem)
      .def("remove_item", &File::RemoveItem)
      .def("add_item_with", &File::AddItemWith)
      .def("remove_item_with", &File::RemoveItemWith)
      .def("rename_item", &File::RenameItem)
      .def("remove", &File::Remove)
      .def("sync", &File::Sync)
      .def("changed", &File::Changed)
      .def("save", &File::Save)
      .def("save_to", &File::SaveTo)
      .def("save_memory", &File::SaveMemory)
      .def("close", &File::Close);

  // Passing Raise lets the batch calls report a failed batch with the same exception class as the
  // methods above.
  AddBatchCalls(m, Raise);
}
