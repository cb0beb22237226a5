// SPDX-License-Identifier: MIT
// The files library's batch calls for Python: the paths are taken while the
// interpreter lock is held, the whole batch runs without it, and the
// results become Python objects once it is back. Each result is a tuple
// (status, message, json, check, problems, changed), the texts None where
// the library gives none; the package makes concord.Result of them. A read
// or check may be given a converter instead: each result is then handed to
// it as it arrives, on this thread with the lock taken for that moment, so
// that turning the texts into Python values goes on while the library's
// threads read the files after it.
#include "batch_calls.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

struct Item {
  int status = CONCORD_OK;
  std::string message;
  std::string json;
  std::string check;
  bool has_json = false;
  bool has_check = false;
  bool problems = false;
  bool changed = false;
};

struct Collected {
  std::vector<Item> items;
  bool out_of_memory = false;
  // With a converter: what it made of each result, and the first error it
  // raised (the rest are then not converted). Touched only under the lock.
  py::object convert;
  py::list converted;
  std::optional<py::error_already_set> convert_error;
};

py::object Text(const std::string& text, bool present);

// The converter's call for one result, on the thread that runs the batch.
void Convert(Collected* collected, const concord_result* result) {
  py::gil_scoped_acquire hold;
  if (collected->convert_error) {
    collected->converted.append(py::none());
    return;
  }
  try {
    const std::string message = result->message;
    collected->converted.append(
        collected->convert(static_cast<int>(result->status), py::str(message),
                           Text(result->json ? result->json : "", result->json != nullptr),
                           Text(result->check ? result->check : "", result->check != nullptr),
                           result->problems != 0, result->changed != 0));
  } catch (py::error_already_set& error) {
    collected->convert_error = std::move(error);
    collected->converted.append(py::none());
  }
}

// Called by the library on the thread that runs the batch (this one),
// without the interpreter lock: only C++ happens here.
void Collect(void* context, const concord_result* result) {
  auto* collected = static_cast<Collected*>(context);
  if (collected->convert) return Convert(collected, result);
  try {
    Item item;
    item.status = result->status;
    item.message = result->message;
    item.has_json = result->json != nullptr;
    if (item.has_json) item.json = result->json;
    item.has_check = result->check != nullptr;
    if (item.has_check) item.check = result->check;
    item.problems = result->problems != 0;
    item.changed = result->changed != 0;
    collected->items.push_back(std::move(item));
  } catch (...) {
    collected->out_of_memory = true;
  }
}

py::object Text(const std::string& text, bool present) {
  if (!present) return py::none();
  // The library's texts are UTF-8; a damaged one still reads.
  PyObject* object =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (object == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(object);
}

class Batch {
 public:
  Batch(const std::vector<std::string>& paths, RaiseFunction raise, py::object convert = {})
      : raise_(raise) {
    pointers_.reserve(paths.size());
    for (const std::string& path : paths) pointers_.push_back(path.c_str());
    if (convert && !convert.is_none()) {
      collected_.convert = std::move(convert);
    } else {
      collected_.items.reserve(paths.size());
    }
  }

  // Runs call(paths, count, callback, context, err) without the lock.
  template <typename Call>
  py::list Run(Call&& call) {
    concord_error err{};
    concord_status status = CONCORD_OK;
    {
      py::gil_scoped_release release;
      status = call(pointers_.data(), pointers_.size(), Collect, &collected_, &err);
    }
    if (status != CONCORD_OK) raise_(err);
    if (collected_.convert_error) throw std::move(*collected_.convert_error);
    if (collected_.convert) return std::move(collected_.converted);
    if (collected_.out_of_memory) throw std::bad_alloc();
    py::list results(collected_.items.size());
    for (size_t i = 0; i < collected_.items.size(); ++i) {
      Item& item = collected_.items[i];
      results[i] =
          py::make_tuple(item.status, py::str(item.message), Text(item.json, item.has_json),
                         Text(item.check, item.has_check), item.problems, item.changed);
      item = Item();  // the texts are Python's now
    }
    return results;
  }

 private:
  RaiseFunction raise_;
  std::vector<const char*> pointers_;
  Collected collected_;
};

}  // namespace

void AddBatchCalls(py::module_& m, RaiseFunction raise) {
  m.def(
      "read_many",
      [raise](const std::vector<std::string>& paths, unsigned jobs, const std::string& form,
              unsigned flags, py::object convert) {
        return Batch(paths, raise, std::move(convert))
            .Run([&](const char* const* p, size_t n, concord_result_callback cb, void* context,
                     concord_error* err) {
              return concord_read_many(p, n, jobs, form.empty() ? nullptr : form.c_str(), flags, cb,
                                       context, err);
            });
      },
      py::arg("paths"), py::arg("jobs"), py::arg("form"), py::arg("flags"),
      py::arg("convert") = py::none());
  m.def(
      "check_many",
      [raise](const std::vector<std::string>& paths, unsigned jobs, py::object convert) {
        return Batch(paths, raise, std::move(convert))
            .Run([&](const char* const* p, size_t n, concord_result_callback cb, void* context,
                     concord_error* err) {
              return concord_check_many(p, n, jobs, cb, context, err);
            });
      },
      py::arg("paths"), py::arg("jobs"), py::arg("convert") = py::none());
  m.def(
      "sync_many",
      [raise](const std::vector<std::string>& paths, unsigned jobs, unsigned open_flags,
              unsigned mode) {
        return Batch(paths, raise)
            .Run([&](const char* const* p, size_t n, concord_result_callback cb, void* context,
                     concord_error* err) {
              return concord_sync_many(p, n, jobs, open_flags, mode, cb, context, err);
            });
      },
      py::arg("paths"), py::arg("jobs"), py::arg("open_flags"), py::arg("mode"));
  m.def(
      "write_many",
      [raise](const std::vector<std::string>& paths, unsigned jobs, unsigned open_flags,
              const std::vector<std::pair<std::string, std::vector<std::string>>>& values) {
        std::vector<std::vector<const char*>> items(values.size());
        std::vector<concord_value> list(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
          for (const std::string& item : values[i].second) items[i].push_back(item.c_str());
          list[i] = concord_value{values[i].first.c_str(), items[i].data(), items[i].size()};
        }
        return Batch(paths, raise)
            .Run([&](const char* const* p, size_t n, concord_result_callback cb, void* context,
                     concord_error* err) {
              return concord_write_many(p, n, jobs, open_flags, list.data(), list.size(), cb,
                                        context, err);
            });
      },
      py::arg("paths"), py::arg("jobs"), py::arg("open_flags"), py::arg("values"));
}
