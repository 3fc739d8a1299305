// The bounds of the nesting (see nesting.h).
#include "nesting.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace materialsstore {
namespace reading {

namespace {

// The kinds of containers, fewest first, whose taking away is tried as a
// bound of the nesting.
const std::size_t kKindsTried = 6;

// The containers the interpreter recurses into when it prints, compares
// or copies a value.
bool recursed_into(PyObject* o) {
    return PyList_CheckExact(o) || (PyTuple_CheckExact(o) && PyTuple_GET_SIZE(o) > 0) || PyDict_Check(o) ||
           PyAnySet_CheckExact(o);
}

// The next item of a container being walked: a dictionary gives its key,
// then its value.
struct Walked {
    PyObject* obj;
    Py_ssize_t pos;
    PyObject* value;  // a dictionary's value still to give
};
bool next_item(Walked& w, PyObject** item) {
    PyObject* o = w.obj;
    if (PyList_CheckExact(o)) {
        if (w.pos >= PyList_GET_SIZE(o)) return false;
        *item = PyList_GET_ITEM(o, w.pos++);
        return true;
    }
    if (PyTuple_CheckExact(o)) {
        if (w.pos >= PyTuple_GET_SIZE(o)) return false;
        *item = PyTuple_GET_ITEM(o, w.pos++);
        return true;
    }
    if (PyDict_Check(o)) {
        if (w.value) {
            *item = w.value;
            w.value = nullptr;
            return true;
        }
        PyObject* key = nullptr;
        if (!PyDict_Next(o, &w.pos, &key, &w.value)) return false;
        *item = key;
        return true;
    }
    long hash = 0;
    return _PySet_NextEntry(o, &w.pos, item, &hash) != 0;
}

// A container on the path of a depth-first walk: where its items stand,
// and the longest run below it found so far.
struct Step {
    Walked w;
    std::uint32_t node;
    std::uint32_t deepest;
};

// Counts of the containers on the walk's path by their entry numbers: how
// many lie in a range.
class PathCounts {
    std::vector<std::uint32_t> tree_;

public:
    explicit PathCounts(std::size_t n) : tree_(n + 1, 0) {}
    void add(std::uint32_t at, bool in) {
        for (std::size_t i = at; i < tree_.size(); i += i & (~i + 1)) tree_[i] += in ? 1U : ~0U;
    }
    std::uint32_t upto(std::uint32_t at) const {
        std::uint32_t n = 0;
        for (std::size_t i = at; i > 0; i -= i & (~i + 1)) n += tree_[i];
        return n;
    }
    bool any(std::uint32_t from, std::uint32_t to) const { return upto(to) != upto(from - 1); }
};

// What the walk knows of a container: the number of its first entry, and
// from that first walk under it, when it could be kept: its depth, the range
// of entry numbers of what it went through (all entered after it, and the
// lowest entered or reused under it), and the containers on the path above
// it that it met (at most kMaxMet).
const unsigned kMaxMet = 8;
struct Known {
    std::uint32_t entry = 0;  // 0: not entered yet
    std::uint32_t lowest = 0;
    std::uint32_t last = 0;
    std::uint32_t depth = 0;
    std::uint32_t on_path = 0;  // its place on the path + 1, or 0
    bool kept = false;
    unsigned char met_count = 0;
    std::uint32_t met[kMaxMet];
};
struct Frame {
    Walked w;
    std::uint32_t node;
    std::uint32_t deepest;
    std::uint32_t lowest;
    bool first;
    bool too_many_met;
    unsigned char met_count;
    std::uint32_t met[kMaxMet];
};
void meet(Frame& f, std::uint32_t node) {
    for (unsigned i = 0; i < f.met_count; ++i)
        if (f.met[i] == node) return;
    if (f.met_count == kMaxMet) f.too_many_met = true;
    else f.met[f.met_count++] = node;
}


// The bounds of one finished value's nesting, drawing on the reading's
// budget: the first walk and its three bounds (check), the kinds and the
// blocks, then the bounding and the exact walks.
class Nesting {
public:
    Nesting(const Containers& containers, Budget& budget)
        : containers_(containers), budget_(budget), count_(containers.count()), limit_(budget.depth_limit()) {}

    void check(PyObject* root);

private:
    std::uint64_t kinds_bound(const std::vector<std::uint32_t>& reached);
    std::uint64_t blocks_bound(const std::vector<std::uint32_t>& reached, const std::vector<std::uint32_t>& group);
    bool walk(PyObject* root, bool exact);

    // Each container among the items of `o`, by its number; every item met
    // counted as a step of the walk.
    template <class F>
    void each_contained(PyObject* o, F found) {
        Walked w{o, 0, nullptr};
        PyObject* item = nullptr;
        while (next_item(w, &item)) {
            budget_.work(kWalkStepWork);
            if (recursed_into(item)) found(containers_.node_of(item));
        }
    }

    const Containers& containers_;
    Budget& budget_;
    const std::size_t count_;
    const long limit_;
};

// A reference to a list or dictionary still being filled was counted as
// adding no depth: right where that one encloses the reference, wrong where
// it was a finished sibling taken before the batch that holds both ends.
// The finished value's depth is then what the interpreter recurses into
// when it prints it or any container in it: the longest path of containers
// from one of them that enters none twice.  A first walk, depth-first, each container entered
// once, sorts the steps from a container to an item: down to one entered
// from it, back to one still on the walk's path above it, or across to one
// finished.  Such a path is then no longer than either of two bounds:
//   - runs of steps down or across (each no longer than the longest from
//     the value) joined by steps back, each to a container not met before:
//     (containers stepped back to + 1) x the longest run;
//   - runs of steps down and back joined by steps across, no more of those
//     than there are containers that step across, or containers stepped
//     across to.  In such a run each step back leads above the container
//     the run came down from last (the way down lies on the path), so it
//     comes down from containers ever higher: at most H + (H - 1) + ... + 1
//     containers, H the tallest path of the first walk.
// Where the lower bound passes the limit, the exact walk follows.  Every
// item met is counted as work, the walks' own memory while they last.
void Nesting::check(PyObject* root) {
    if (!recursed_into(root)) return;
    const std::uint64_t bytes = static_cast<std::uint64_t>(count_) * (6 * sizeof(std::uint32_t) + 1);
    budget_.hold(bytes);
    std::uint64_t bound = 0;
    // The group each container ends in, numbered as the groups finish (a
    // group leads only to groups numbered before it).
    std::vector<std::uint32_t> group(count_, 0);
    // The containers the value leads to, in the order the first walk
    // entered them (the value first).
    std::vector<std::uint32_t> reached;
    const std::uint64_t kept = static_cast<std::uint64_t>(count_) * sizeof(std::uint32_t);
    budget_.hold(kept);
    {
        enum : unsigned char { kOnPath = 1, kFinished = 2, kSteppedBack = 4, kAcrossFrom = 8, kAcrossTo = 16 };
        std::vector<unsigned char> seen(count_, 0);
        // The longest run of steps down or across from a finished container.
        std::vector<std::uint32_t> longest(count_, 0);
        // The containers that lead to one another (each one of them leads
        // to every other): their order of entry, the lowest entry they lead
        // back to, the group each ends in, and the longest path out of a
        // finished group from each container.
        std::vector<std::uint32_t> order(count_, 0), lowest(count_, 0);
        std::vector<std::uint32_t> out(count_, 0), open_groups;
        std::vector<std::uint64_t> group_longest;
        std::uint32_t entered = 0;
        std::uint64_t backs = 0, across_from = 0, across_to = 0, tallest = 0;
        std::vector<Step> path;
        auto enter = [&](PyObject* o, std::uint32_t node) {
            budget_.deep(path.size() + 1);
            budget_.room(path);
            budget_.room(open_groups);
            seen[node] |= kOnPath;
            order[node] = lowest[node] = ++entered;
            open_groups.push_back(node);
            budget_.room(reached);
            reached.push_back(node);
            path.push_back(Step{Walked{o, 0, nullptr}, node, 0});
            if (path.size() > tallest) tallest = path.size();
        };
        auto mark = [&](std::uint32_t node, unsigned char flag, std::uint64_t& count) {
            if (!(seen[node] & flag)) {
                seen[node] |= flag;
                ++count;
            }
        };
        // A step from `from` to `to`, entered already: within a group still
        // open, or out to a finished group.
        auto step_to = [&](std::uint32_t from, std::uint32_t to) {
            if (group[to] == 0) {
                if (order[to] < lowest[from]) lowest[from] = order[to];
            } else {
                const std::uint64_t g = group_longest[group[to] - 1];
                if (g > out[from]) out[from] = static_cast<std::uint32_t>(g > 0xffffffffULL ? 0xffffffffULL : g);
            }
        };
        enter(root, containers_.node_of(root));
        while (!path.empty()) {
            PyObject* item = nullptr;
            if (next_item(path.back().w, &item)) {
                budget_.work(kWalkStepWork);
                if (!recursed_into(item)) continue;
                const std::uint32_t node = containers_.node_of(item);
                Step& s = path.back();
                if (seen[node] & kOnPath) {
                    if (node != s.node) mark(node, kSteppedBack, backs);
                    step_to(s.node, node);
                } else if (seen[node] & kFinished) {
                    if (longest[node] > s.deepest) s.deepest = longest[node];
                    mark(s.node, kAcrossFrom, across_from);
                    mark(node, kAcrossTo, across_to);
                    step_to(s.node, node);
                } else {
                    enter(item, node);
                }
                continue;
            }
            const Step done = path.back();
            path.pop_back();
            const std::uint32_t depth = done.deepest + 1;
            // A run is itself such a path.
            budget_.deep(depth);
            seen[done.node] = static_cast<unsigned char>((seen[done.node] & ~kOnPath) | kFinished);
            longest[done.node] = depth;
            if (lowest[done.node] == order[done.node]) {
                // The group it begins is finished: a path goes through it
                // once, entering each of its containers at most once.
                budget_.room(group_longest);
                std::uint64_t size = 0, beyond = 0;
                std::uint32_t member;
                do {
                    member = open_groups.back();
                    open_groups.pop_back();
                    group[member] = static_cast<std::uint32_t>(group_longest.size() + 1);
                    ++size;
                    if (out[member] > beyond) beyond = out[member];
                } while (member != done.node);
                group_longest.push_back(size + beyond);
            }
            if (!path.empty()) {
                Step& up = path.back();
                if (depth > up.deepest) up.deepest = depth;
                if (group[done.node] == 0) {
                    if (lowest[done.node] < lowest[up.node]) lowest[up.node] = lowest[done.node];
                } else {
                    step_to(up.node, done.node);
                }
            }
        }
        const std::uint64_t runs_across = mul_saturated(backs + 1, longest[containers_.node_of(root)]);
        const std::uint64_t crossings = across_from < across_to ? across_from : across_to;
        const std::uint64_t runs_back = mul_saturated(crossings + 1, tallest * (tallest + 1) / 2);
        const std::uint64_t groups = group_longest[group[containers_.node_of(root)] - 1];
        bound = runs_across < runs_back ? runs_across : runs_back;
        if (groups < bound) bound = groups;
    }
    budget_.let_go(bytes);
    const std::uint64_t limit = static_cast<std::uint64_t>(limit_);
    const bool within = bound <= limit || kinds_bound(reached) <= limit || blocks_bound(reached, group) <= limit;
    budget_.let_go(kept);
    std::vector<std::uint32_t>().swap(group);
    std::vector<std::uint32_t>().swap(reached);
    if (within) return;
    if (!walk(root, false)) walk(root, true);
}

// Containers of one kind: of one type, and for dictionaries the same keys
// (data of one record class), told apart by a mix of their keys' hashes.
std::uint64_t kind_of(PyObject* o) {
    std::uint64_t kind = mixed(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(Py_TYPE(o))));
    if (!PyDict_Check(o)) return kind;
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    std::uint64_t keys = static_cast<std::uint64_t>(PyDict_Size(o));
    while (PyDict_Next(o, &pos, &key, &value)) {
        long h = -1;
        if (PyString_CheckExact(key)) h = reinterpret_cast<PyStringObject*>(key)->ob_shash;
        else if (PyUnicode_CheckExact(key)) h = reinterpret_cast<PyUnicodeObject*>(key)->hash;
        keys += mixed(h != -1 ? static_cast<std::uint64_t>(h)
                              : static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(Py_TYPE(key))));
    }
    return mixed(kind ^ keys);
}

// A fourth bound, for data whose records of one kind lead to one another
// through records of another (materials and the groups that list them): if
// taking away every container of one kind leaves no path that comes back
// to where it was, a path that enters none twice is runs among the others
// joined by containers of that kind, each entered once: the longest run,
// then count x (1 + the longest run from an item of one of them).  Tried
// for the kinds of fewest containers, a few of them.
std::uint64_t Nesting::kinds_bound(const std::vector<std::uint32_t>& reached) {
    const std::size_t n = count_;
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * (sizeof(std::uint64_t) + sizeof(std::uint32_t) + 1);
    budget_.hold(bytes);
    std::vector<std::uint64_t> kind(n, 0);
    std::vector<std::uint32_t> longest(n, 0);
    std::vector<unsigned char> state(n, 0);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> counts;
    // The kinds of the containers the value leads to.
    {
        for (std::uint32_t node : reached) {
            PyObject* o = containers_.object(node);
            kind[node] = kind_of(o);
            budget_.work(kWalkStepWork * (PyDict_Check(o) ? 1 + static_cast<std::uint64_t>(PyDict_Size(o)) : 1));
        }
        std::vector<std::uint64_t> kinds;
        for (std::uint32_t node : reached) {
            budget_.room(kinds);
            kinds.push_back(kind[node]);
        }
        std::sort(kinds.begin(), kinds.end());
        for (std::size_t i = 0; i < kinds.size();) {
            std::size_t j = i;
            while (j < kinds.size() && kinds[j] == kinds[i]) ++j;
            budget_.room(counts);
            counts.emplace_back(kinds[i], static_cast<std::uint32_t>(j - i));
            i = j;
        }
        std::sort(counts.begin(), counts.end(),
                  [](const std::pair<std::uint64_t, std::uint32_t>& a, const std::pair<std::uint64_t, std::uint32_t>& b) {
                      return a.second < b.second;
                  });
    }
    std::uint64_t best = ~0ULL;
    const std::size_t tries = counts.size() < kKindsTried ? counts.size() : kKindsTried;
    for (std::size_t t = 0; t < tries; ++t) {
        const std::uint64_t taken = counts[t].first;
        const std::uint64_t count = counts[t].second;
        if (count > static_cast<std::uint64_t>(limit_)) break;
        // Depth-first over the others, from each: 2 on the path, 3 finished.
        for (std::uint32_t node : reached) state[node] = 1;
        std::uint64_t runs = 0;
        bool cycle = false;
        std::vector<Step> path;
        for (std::size_t r = 0; !cycle && r < reached.size(); ++r) {
            const std::uint32_t start = reached[r];
            if (state[start] != 1 || kind[start] == taken) continue;
            state[start] = 2;
            budget_.room(path);
            path.push_back(Step{Walked{containers_.object(start), 0, nullptr}, start, 0});
            while (!path.empty() && !cycle) {
                PyObject* item = nullptr;
                if (next_item(path.back().w, &item)) {
                    budget_.work(kWalkStepWork);
                    if (!recursed_into(item)) continue;
                    const std::uint32_t node = containers_.node_of(item);
                    if (kind[node] == taken) continue;
                    if (state[node] == 2) {
                        cycle = true;
                    } else if (state[node] == 3) {
                        if (longest[node] > path.back().deepest) path.back().deepest = longest[node];
                    } else {
                        state[node] = 2;
                        budget_.room(path);
                        path.push_back(Step{Walked{item, 0, nullptr}, node, 0});
                    }
                    continue;
                }
                const Step done = path.back();
                path.pop_back();
                state[done.node] = 3;
                longest[done.node] = done.deepest + 1;
                if (longest[done.node] > runs) runs = longest[done.node];
                if (!path.empty() && longest[done.node] > path.back().deepest) path.back().deepest = longest[done.node];
            }
        }
        if (cycle) continue;
        // After a container of that kind, a run starts at one of its items.
        std::uint64_t after = 0;
        for (std::uint32_t node : reached) {
            if (kind[node] != taken) continue;
            each_contained(containers_.object(node), [&](std::uint32_t to) {
                if (kind[to] != taken && longest[to] > after) after = longest[to];
            });
        }
        const std::uint64_t b = add_saturated(runs, mul_saturated(count, after + 1));
        if (b < best) best = b;
    }
    budget_.let_go(bytes);
    return best;
}

// A fifth bound, for data whose links stay near one another (a tree whose
// categories also hold some of their siblings): a path goes through each
// group of containers that lead to one another once, and within a group,
// taken without direction, the containers fall into blocks that no single
// container cuts apart, the blocks joined at the containers that do, as a
// tree.  Within a group the path goes through blocks along a path of that
// tree, each block once: from its highest block down two ways at most, each
// way no longer than D(v) (the most containers of a way down from v:
// through a block below v, its other containers and a way down from one of
// them).  So a group counts at most 2 x D(its first container) - 1, or its
// size, and the bound is the longest path through the groups so counted.
std::uint64_t Nesting::blocks_bound(const std::vector<std::uint32_t>& reached, const std::vector<std::uint32_t>& group) {
    const std::size_t n = count_;
    std::vector<std::uint32_t> local(n, 0);  // a container's number here + 1
    std::uint64_t edges = 0, groups = 0;
    const std::uint64_t index_bytes = static_cast<std::uint64_t>(n) * sizeof(std::uint32_t);
    budget_.hold(index_bytes);
    const std::size_t m = reached.size();
    for (std::size_t v = 0; v < m; ++v) {
        local[reached[v]] = static_cast<std::uint32_t>(v + 1);
        if (group[reached[v]] > groups) groups = group[reached[v]];
    }
    auto each_step = [&](auto step) {
        for (std::uint32_t v = 0; v < m; ++v)
            each_contained(containers_.object(reached[v]), [&](std::uint32_t to) { step(v, local[to] - 1); });
    };
    // Each step within a group both ways: the containers next to each, and
    // the step's number.
    const std::uint64_t bytes = (static_cast<std::uint64_t>(m) + 1) * sizeof(std::uint32_t) * 9 +
                                (groups + 1) * 2 * sizeof(std::uint64_t);
    budget_.hold(bytes);
    std::vector<std::uint32_t> first(m + 1, 0), next_of, edge_of;
    {
        std::vector<std::uint32_t> cursor(m + 1, 0);
        each_step([&](std::uint32_t a, std::uint32_t b) {
            if (group[reached[a]] != group[reached[b]]) return;
            ++cursor[a + 1];
            ++cursor[b + 1];
        });
        for (std::size_t v = 0; v < m; ++v) cursor[v + 1] += cursor[v];
        edges = cursor[m] / 2;
        budget_.hold(edges * 2 * 2 * sizeof(std::uint32_t));
        next_of.resize(2 * edges);
        edge_of.resize(2 * edges);
        first = cursor;
        std::uint32_t e = 0;
        each_step([&](std::uint32_t a, std::uint32_t b) {
            if (group[reached[a]] != group[reached[b]]) return;
            next_of[cursor[a]] = b;
            edge_of[cursor[a]++] = e;
            next_of[cursor[b]] = a;
            edge_of[cursor[b]++] = e;
            ++e;
        });
    }
    // Depth-first without direction (Hopcroft and Tarjan) from the first
    // container of each group: each container's order and the lowest order
    // it leads back to; the steps of the blocks being found on a stack of
    // their own.
    std::vector<std::uint32_t> order(m, 0), low(m, 0), down(m, 1), stamp(m, 0), at(m, 0), parent_edge(m, 0);
    std::vector<std::uint64_t> weight(groups + 1, 0), longest(groups + 1, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> steps;
    std::vector<std::uint32_t> path;
    std::uint32_t entered = 0, blocks = 0;
    const std::uint32_t none = 0xffffffffU;
    for (std::uint32_t start = 0; start < m; ++start) {
        if (order[start] != 0) continue;
        order[start] = low[start] = ++entered;
        parent_edge[start] = none;
        at[start] = first[start];
        budget_.room(path);
        path.push_back(start);
        std::uint64_t size = 0;
        while (!path.empty()) {
            const std::uint32_t u = path.back();
            if (at[u] < first[u + 1]) {
                const std::uint32_t k = at[u]++;
                budget_.work(kWalkStepWork);
                const std::uint32_t v = next_of[k];
                if (edge_of[k] == parent_edge[u] || v == u) continue;
                if (order[v] == 0) {
                    budget_.room(steps);
                    steps.emplace_back(u, v);
                    order[v] = low[v] = ++entered;
                    parent_edge[v] = edge_of[k];
                    at[v] = first[v];
                    budget_.room(path);
                    path.push_back(v);
                } else if (order[v] < order[u]) {
                    budget_.room(steps);
                    steps.emplace_back(u, v);
                    if (order[v] < low[u]) low[u] = order[v];
                }
                continue;
            }
            path.pop_back();
            ++size;
            if (path.empty()) break;
            const std::uint32_t p = path.back();
            if (low[u] < low[p]) low[p] = low[u];
            if (low[u] < order[p]) continue;
            // A block below p, ending with the step from p to u: its
            // containers, and the longest way down through it from p.
            ++blocks;
            std::uint64_t members = 0, deepest = 0;
            auto count = [&](std::uint32_t v) {
                if (stamp[v] == blocks) return;
                stamp[v] = blocks;
                ++members;
                if (v != p && down[v] > deepest) deepest = down[v];
            };
            for (;;) {
                const std::pair<std::uint32_t, std::uint32_t> s = steps.back();
                steps.pop_back();
                count(s.first);
                count(s.second);
                if (s.first == p && s.second == u) break;
            }
            const std::uint64_t way = members - 1 + deepest;
            if (way > down[p]) down[p] = static_cast<std::uint32_t>(way > 0xffffffffULL ? 0xffffffffULL : way);
        }
        const std::uint64_t ways = 2 * static_cast<std::uint64_t>(down[start]) - 1;
        weight[group[reached[start]]] = ways < size ? ways : size;
    }
    // The longest path through the groups, each counted by its weight: a
    // group leads only to groups numbered before it.
    std::vector<std::uint32_t> by_group(m);
    {
        std::vector<std::uint32_t> cursor(groups + 2, 0);
        for (std::uint32_t v = 0; v < m; ++v) ++cursor[group[reached[v]] + 1];
        for (std::size_t g = 0; g <= groups; ++g) cursor[g + 1] += cursor[g];
        for (std::uint32_t v = 0; v < m; ++v) by_group[cursor[group[reached[v]]]++] = v;
    }
    std::uint64_t beyond = 0;
    std::uint32_t current = 0;
    for (std::size_t i = 0; i <= m; ++i) {
        const std::uint32_t g = i < m ? group[reached[by_group[i]]] : none;
        if (g != current) {
            if (current != 0) longest[current] = add_saturated(weight[current], beyond);
            current = g;
            beyond = 0;
        }
        if (i == m) break;
        each_contained(containers_.object(reached[by_group[i]]), [&](std::uint32_t to) {
            const std::uint32_t h = group[to];
            if (h != g && longest[h] > beyond) beyond = longest[h];
        });
    }
    budget_.let_go(bytes + edges * 2 * 2 * sizeof(std::uint32_t));
    budget_.let_go(index_bytes);
    return longest[group[reached[0]]];
}

// The walk of every path that enters no container twice, depth-first, a
// container on the path not entered again, from the value and then from
// every container in it.  What a container gave on its first walk is used
// again where no path from it can go further than then: every container it
// met on the path above it is on the path again (a path from it stays among
// what it went through).  That is all a bounding walk (`exact` false) asks:
// what it finds is at least the depth, and it gives up (false) as soon as
// that passes the limit.  The exact walk also asks that no container on the
// path lies in the range of entries of what it went through (so nothing it
// went through is stopped now), and otherwise walks it again.
bool Nesting::walk(PyObject* root, bool exact) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(count_) * (sizeof(Known) + (exact ? sizeof(std::uint32_t) : 0));
    budget_.hold(bytes);
    std::vector<Known> known(count_);
    PathCounts on_path(exact ? count_ : 0);
    std::uint32_t entries = 0;
    std::vector<Frame> path;
    auto enter = [&](PyObject* o, std::uint32_t node) {
        budget_.work(kWalkEnterWork);
        budget_.deep(path.size() + 1);
        budget_.room(path);
        Known& k = known[node];
        const bool first = k.entry == 0;
        if (first) k.entry = ++entries;
        k.on_path = static_cast<std::uint32_t>(path.size() + 1);
        on_path.add(k.entry, true);
        Frame f;
        f.w = Walked{o, 0, nullptr};
        f.node = node;
        f.deepest = 0;
        f.lowest = k.entry;
        f.first = first;
        f.too_many_met = false;
        f.met_count = 0;
        path.push_back(f);
    };
    // What `f` (at `place` on the path) met: those above it.
    auto met_above = [&](Frame& f, std::size_t place, const std::uint32_t* met, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            if (known[met[i]].on_path - 1 < place) meet(f, met[i]);
    };
    // False: the bounding walk passed the limit.
    auto walk_from = [&](PyObject* start, std::uint32_t start_node) {
        enter(start, start_node);
        while (!path.empty()) {
            PyObject* item = nullptr;
            const std::size_t place = path.size() - 1;
            if (next_item(path.back().w, &item)) {
                budget_.work(kWalkStepWork);
                if (!recursed_into(item)) continue;
                const std::uint32_t node = containers_.node_of(item);
                Frame& f = path.back();
                const Known& k = known[node];
                if (k.on_path) {
                    if (k.on_path - 1 < place) meet(f, node);
                    continue;
                }
                if (k.kept) {
                    budget_.work(kWalkEnterWork);
                    bool same = !exact || !on_path.any(k.lowest, k.last);
                    for (unsigned i = 0; same && i < k.met_count; ++i) same = known[k.met[i]].on_path != 0;
                    if (same) {
                        if (k.depth > f.deepest) f.deepest = k.depth;
                        if (k.lowest < f.lowest) f.lowest = k.lowest;
                        met_above(f, place, k.met, k.met_count);
                        continue;
                    }
                }
                enter(item, node);
                continue;
            }
            const Frame done = path.back();
            path.pop_back();
            const std::uint32_t depth = done.deepest + 1;
            if (!exact && depth > static_cast<std::uint64_t>(limit_)) {
                path.clear();
                return false;
            }
            budget_.deep(depth);
            Known& k = known[done.node];
            k.on_path = 0;
            on_path.add(k.entry, false);
            if (done.first && !done.too_many_met) {
                k.kept = true;
                k.depth = depth;
                k.lowest = done.lowest;
                k.last = entries;
                k.met_count = done.met_count;
                std::copy(done.met, done.met + done.met_count, k.met);
            }
            if (!path.empty()) {
                Frame& up = path.back();
                if (depth > up.deepest) up.deepest = depth;
                if (done.lowest < up.lowest) up.lowest = done.lowest;
                if (done.too_many_met) up.too_many_met = true;
                met_above(up, place - 1, done.met, done.met_count);
            }
        }
        return true;
    };
    bool within = walk_from(root, containers_.node_of(root));
    // Then from every container of the value whose first walk met the path
    // above it (what it gave depends on that path).
    for (std::uint32_t node = 0; within && node < known.size(); ++node) {
        const Known& k = known[node];
        if (k.entry != 0 && !(k.kept && k.met_count == 0)) within = walk_from(containers_.object(node), node);
    }
    budget_.let_go(bytes);
    return within;
}
}  // namespace

void check_nesting(PyObject* root, const Containers& containers, Budget& budget) {
    Nesting(containers, budget).check(root);
}

}  // namespace reading
}  // namespace materialsstore
