// The layers as the #include lines of src/ hold them: every include of
// another folder runs down the table of docs/architecture.md, and within a
// folder no unit (a header with its .cc) reaches itself again through the
// others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Higher includes lower; equal ranks (session and client, league and
// terminal_play, installation and board_view) never include each other.
const std::map<std::string, int> kLayerRank = {
    {"session", 10},     {"client", 10},    {"league", 9},  {"terminal_play", 9},
    {"installation", 8}, {"board_view", 8}, {"puzzle", 7},  {"transfer", 6},
    {"serial", 5},       {"display", 4},    {"toolbox", 3}, {"platform", 2},
};

struct Include {
  std::string file;    // "session/door.cc"
  std::string folder;  // of the file included
  std::string unit;    // the included file's name without its extension
};

std::vector<Include> includesUnder(const fs::path& src) {
  static const std::regex line(R"re(^\s*#\s*include\s+"([a-z_]+)/([A-Za-z0-9_]+)\.[a-z]+")re");
  std::vector<Include> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cc")) continue;
    std::ifstream in(entry.path());
    const std::string file = fs::relative(entry.path(), src).generic_string();
    for (std::string text; std::getline(in, text);) {
      std::smatch m;
      if (std::regex_search(text, m, line)) found.push_back({file, m[1], m[2]});
    }
  }
  return found;
}

using Graph = std::map<std::string, std::set<std::string>>;

// One circle of the graph (its nodes in order, the first again at the end),
// or empty when there is none.
std::vector<std::string> findCircle(const Graph& graph) {
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> circle;
  std::function<bool(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    if (const auto edges = graph.find(node); edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (state[next] == 1) {
          circle.assign(std::find(path.begin(), path.end(), next), path.end());
          circle.push_back(next);
          return true;
        }
        if (state[next] == 0 && visit(next)) return true;
      }
    }
    path.pop_back();
    state[node] = 2;
    return false;
  };
  for (const auto& [node, edges] : graph) {
    if (state[node] == 0 && visit(node)) return circle;
  }
  return {};
}

std::string folderOf(const std::string& file) { return file.substr(0, file.find('/')); }

std::string unitOf(const std::string& file) { return fs::path(file).stem().string(); }

const fs::path kSource = fs::path(TALVENIK_SOURCE_DIR) / "src";

TEST(IncludeLayersTest, EveryIncludeOfAnotherFolderRunsDown) {
  const std::vector<Include> includes = includesUnder(kSource);
  ASSERT_GT(includes.size(), 100u);  // the tree was read
  for (const Include& include : includes) {
    const std::string from = folderOf(include.file);
    if (include.folder == from) continue;
    ASSERT_TRUE(kLayerRank.contains(from)) << "a folder not in the table: " << from;
    const auto to = kLayerRank.find(include.folder);
    EXPECT_TRUE(to != kLayerRank.end() && to->second < kLayerRank.at(from))
        << include.file << " includes " << include.folder << "/" << include.unit;
  }
}

TEST(IncludeLayersTest, NoFolderIncludesInACircle) {
  Graph graph;
  for (const Include& include : includesUnder(kSource)) {
    const std::string folder = folderOf(include.file);
    const std::string from = folder + "/" + unitOf(include.file);
    const std::string to = include.folder + "/" + include.unit;
    if (include.folder == folder && from != to) graph[from].insert(to);
  }
  const std::vector<std::string> circle = findCircle(graph);
  std::string shown;
  for (const std::string& unit : circle) shown += (shown.empty() ? "" : " -> ") + unit;
  EXPECT_TRUE(circle.empty()) << shown;
}

TEST(IncludeLayersTest, ACircleIsFoundWhereverItStarts) {
  const Graph graph = {{"a", {"b"}}, {"b", {"c", "d"}}, {"c", {"b"}}, {"d", {}}};
  EXPECT_EQ((std::vector<std::string>{"b", "c", "b"}), findCircle(graph));
  EXPECT_TRUE(findCircle({{"a", {"b"}}, {"b", {"c"}}, {"a2", {"c"}}}).empty());
}

}  // namespace
