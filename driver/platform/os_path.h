// The driver's file-system path: name components and an absolute flag.
// Text becomes a path by splitting at "/" and dropping empty pieces, so
// "/a//b/" and "/a/b" are the same path.
#pragma once

#include <string>
#include <vector>

namespace Plix10::Utils {

class Path {
 public:
  Path() = default;
  explicit Path(const std::string& utf8Text);
  explicit Path(const std::wstring& text);

  const std::vector<std::string>& components() const { return components_; }
  bool isAbsolute() const { return absolute_; }
  bool empty() const { return components_.empty() && !absolute_; }

  // Components joined with "/", with a leading "/" when absolute.
  std::string text() const;
  std::wstring wtext() const;

  // Appends the components of a relative path; an absolute right-hand side
  // throws std::runtime_error.
  Path operator/(const Path& relative) const;

  bool operator==(const Path& other) const = default;

 private:
  std::vector<std::string> components_;
  bool absolute_ = false;
};

}  // namespace Plix10::Utils
