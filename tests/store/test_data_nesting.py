# -*- coding: utf-8 -*-
"""The nesting of data that holds references back into itself: what the
data-file reader takes as its depth is what `print` recurses into, printing
the value or any container in it (the longest path of containers from one
of them that enters none twice), exactly: refused one level under it,
loaded at it; data with parent links read
through flat lists and records loads equal and fast; a graph made to make
the walk expensive is refused within the file's budget."""
import cPickle
import json
import os
import pickle
import random
import sys
import unittest

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
from storekit import DataFolderCase, load_in_fresh_interpreter
from support import fresh

UNDER_VALGRIND = bool(os.environ.get("QM_UNDER_VALGRIND"))
SCALE = 20 if UNDER_VALGRIND else 1
WRITERS = [(module, protocol) for module in (pickle, cPickle) for protocol in (0, 1, 2)]


def longest_path(adjacent, root):
    """Containers on the longest path from `root` that enters none twice,
    from any container that `root` leads to."""
    reached = set([root])
    todo = [root]
    while todo:
        for item in adjacent[todo.pop()]:
            if item not in reached:
                reached.add(item)
                todo.append(item)
    return max(longest_path_from(adjacent, start) for start in reached)


def longest_path_from(adjacent, root):
    best = [0]
    on_path = set()

    def walk(node, depth):
        on_path.add(node)
        best[0] = max(best[0], depth)
        for item in adjacent[node]:
            if item not in on_path:
                walk(item, depth + 1)
        on_path.discard(node)

    walk(root, 1)
    return best[0]


def random_graph(rnd):
    """Lists holding one another: random, a tree with links up to an
    ancestor and across, or the nodes of a tree with parent links read
    through a list of some of them."""
    kind = rnd.randrange(3)
    n = rnd.randint(3, 30)
    adjacent = [[] for _ in range(n)]
    if kind == 0:
        for node in range(n):
            adjacent[node].extend(rnd.randrange(n) for _ in range(rnd.randint(0, 2)))
        for node in range(1, n):
            if rnd.random() < 0.6:
                adjacent[rnd.randrange(node)].append(node)
    else:
        parent = [None] + [rnd.randrange(max(0, node - 3), node) if rnd.random() < 0.5 else rnd.randrange(node)
                           for node in range(1, n)]
        for node in range(1, n):
            adjacent[parent[node]].append(node)
            if kind == 2:
                adjacent[node].append(parent[node])
                continue
            if rnd.random() < 0.5:
                up = parent[node]
                while up is not None and rnd.random() < 0.4:
                    up = parent[up]
                if up is not None:
                    adjacent[node].append(up)
            if rnd.random() < 0.15:
                adjacent[node].append(rnd.randrange(n))
        if kind == 2:
            entries = range(1, n)
            rnd.shuffle(entries)
            adjacent[0] = entries[:rnd.randint(1, n - 1)] + adjacent[0]
        for items in adjacent:
            rnd.shuffle(items)
    lists = [[] for _ in range(n)]
    for node in range(n):
        lists[node].extend(lists[item] for item in adjacent[node])
    return adjacent, lists[0]


def category_tree(count, fan):
    """Categories holding their parent and their children, root first."""
    root = {"nombre": "raiz", "padre": None, "hijos": []}
    categories = [root]
    for k in range(1, count):
        parent = categories[(k - 1) // fan]
        category = {"nombre": "cat%d" % k, "padre": parent, "hijos": []}
        parent["hijos"].append(category)
        categories.append(category)
    return categories


def with_siblings(categories):
    """Each category holds its parent's list of children too."""
    for category in categories:
        category["hermanos"] = category["padre"]["hijos"] if category["padre"] else []
    return categories


def with_related_siblings(categories, related):
    """Each category holds `related` of its siblings, drawn at random."""
    rnd = random.Random(4)
    for category in categories:
        siblings = category["padre"]["hijos"] if category["padre"] else [category]
        category["relacionadas"] = [rnd.choice(siblings) for _ in range(related)]
    return categories


def with_ancestors(categories):
    """Each category holds the list of its ancestors, the root first."""
    for category in categories:
        ancestors = []
        parent = category["padre"]
        while parent is not None:
            ancestors.append(parent)
            parent = parent["padre"]
        category["ruta"] = ancestors[::-1]
    return categories


def records_of_leaves(records, categories):
    leaves = [c for c in category_tree(categories, 10) if not c["hijos"]]
    return [{"id": i, "cat": leaves[(i * 7) % len(leaves)]} for i in range(records)]


def group_and_subgroups(records, subgroups):
    listed = []
    group = {"nombre": "grupo", "materiales": listed}
    group["sub"] = [{"n": j, "padre": group} for j in range(subgroups)]
    listed.extend({"id": i, "grupo": group} for i in range(records))
    return listed


def settings_held_back(records, keys):
    root = {}
    settings = dict(("clave%d" % j, j) for j in range(keys))
    settings["raiz"] = root
    root["cfg"] = settings
    root["materiales"] = [{"id": i, "cfg": settings} for i in range(records)]
    return root


def leaves_of_a_wide_root(children, records):
    """A root of `children` categories of one leaf each, all with parent
    links, and records of the leaves."""
    root = {"nombre": "raiz", "padre": None, "hijos": []}
    leaves = []
    for i in range(children):
        child = {"nombre": "c%d" % i, "padre": root, "hijos": []}
        leaf = {"nombre": "h%d" % i, "padre": child, "hijos": []}
        child["hijos"].append(leaf)
        root["hijos"].append(child)
        leaves.append(leaf)
    return {"raiz": root, "registros": [{"id": k, "cat": leaves[(7 * k) % children]} for k in range(records)]}


def related_materials(count, related):
    """Materials that each hold `related` others, drawn at random."""
    rnd = random.Random(1)
    materials = [{"id": i, "rel": []} for i in range(count)]
    for material in materials:
        material["rel"] = [materials[rnd.randrange(count)] for _ in range(related)]
    return materials


def materials_in_groups(groups, materials):
    """Materials each in two groups, the groups listing their materials."""
    rnd = random.Random(2)
    listed = [{"nombre": "g%d" % g, "miembros": []} for g in range(groups)]
    members = []
    for i in range(materials):
        material = {"id": i, "grupos": rnd.sample(listed, 2)}
        for group in material["grupos"]:
            group["miembros"].append(material)
        members.append(material)
    return {"grupos": listed, "materiales": members}


def members_of_categories(categories, members):
    tree = category_tree(categories, 10)
    for category in tree:
        category["materiales"] = []
    listed = []
    for i in range(members):
        category = tree[(i * 13) % categories]
        member = {"id": i, "cat": category}
        category["materiales"].append(member)
        listed.append(member)
    return listed


# Data with parent links, as the host's code writes it: (what, value).
LINKED = [
    ("a tree of 3,000 categories listed root first", category_tree(3000 // SCALE, 10)),
    ("the same listed leaves first", category_tree(3000 // SCALE, 10)[::-1]),
    ("a tree of 3,000 categories of three children each", category_tree(3000 // SCALE, 3)),
    ("a tree of 3,000 categories that each hold their siblings", with_siblings(category_tree(3000 // SCALE, 10))),
    ("a tree of 1,000 categories of 20 children that each hold two of their siblings",
     with_related_siblings(category_tree(1000 // SCALE, 20), 2)),
    ("a tree of 3,000 categories that each hold their ancestors", with_ancestors(category_tree(3000 // SCALE, 10))),
    ("20,000 records of the leaves of a 1,000-category tree", records_of_leaves(20000 // SCALE, 1000 // SCALE)),
    ("2,000 records of a group of 1,000 subgroups holding it", group_and_subgroups(2000 // SCALE, 1000 // SCALE)),
    ("20,000 records of settings that hold the root back", settings_held_back(20000 // SCALE, 1000 // SCALE)),
    ("10,000 records of the leaves of a root of 1,000 categories", leaves_of_a_wide_root(1000 // SCALE, 10000 // SCALE)),
    ("490 materials that each hold two others", related_materials(490 // SCALE, 2)),
    ("300 materials that each hold three others", related_materials(300 // SCALE, 3)),
    ("500 materials each in two of 50 groups that list them", materials_in_groups(50, 500 // SCALE)),
    ("3,000 materials each in two of 200 groups that list them", materials_in_groups(200, 3000 // SCALE)),
    ("20,000 members listed by their categories, of a 1,000-category tree",
     members_of_categories(1000 // SCALE, 20000 // SCALE)),
]


def written(module, value, protocol):
    # The pickle module's writer recurses a few frames a level: the limit
    # raised while it writes.
    before = sys.getrecursionlimit()
    sys.setrecursionlimit(10000)
    try:
        return module.dumps(value, protocol)
    finally:
        sys.setrecursionlimit(before)


def loaded_like_the_pickle_module(test, got, stream, where):
    # Loaded again by the pickle module and written out: the same objects
    # in the same places (identities included) give the same stream.
    test.assertEqual(cPickle.dumps(got, 2), cPickle.dumps(cPickle.loads(stream), 2), where)


class NestingTest(DataFolderCase):
    def test_the_depth_of_data_holding_itself_is_its_longest_path_exactly(self):
        rnd = random.Random(20)
        cases = []
        while len(cases) < 300 // SCALE:
            adjacent, value = random_graph(rnd)
            depth = longest_path(adjacent, 0)
            if depth < 6:
                continue
            module, protocol = rnd.choice(WRITERS)
            try:
                stream = module.dumps(value, protocol)
            except RuntimeError:
                continue
            name = "g%d" % len(cases)
            cases.append((name, depth, self.write(name, stream), (adjacent, module.__name__, protocol)))
        # Loaded in a fresh interpreter at the top of its stack, so that
        # the limits lie above the frames of the call only.
        code = """
            import json, sys
            from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
            outcomes = []
            for name, depth in %r:
                for limit in (depth - 1, depth):
                    sys.setrecursionlimit(limit)
                    try:
                        store.extraeInformacionJsonDB(%r, name)
                        outcomes.append(["loaded", ""])
                    except Exception as e:
                        outcomes.append([type(e).__name__, str(e)])
                    sys.setrecursionlimit(1000)
            print json.dumps(outcomes)
        """ % ([(name, depth) for name, depth, _, _ in cases], self.dir)
        outcomes = json.loads(fresh.check(self, code).strip().splitlines()[-1])
        for k, (name, depth, path, where) in enumerate(cases):
            under, at = outcomes[2 * k], outcomes[2 * k + 1]
            self.assertEqual(under[0], "UnpicklingError", (where, under))
            self.assertIn("niveles", under[1], where)
            self.assertIn(path, under[1], where)
            self.assertEqual(at, ["loaded", ""], where)

    def test_data_with_parent_links_loads_equal(self):
        for what, value in LINKED:
            for module, protocol in WRITERS:
                stream = written(module, value, protocol)
                self.write("x", stream)
                got = store.extraeInformacionJsonDB(self.dir, "x")
                before = sys.getrecursionlimit()
                sys.setrecursionlimit(10000)
                try:
                    loaded_like_the_pickle_module(self, got, stream, (what, module.__name__, protocol))
                finally:
                    sys.setrecursionlimit(before)


def tree_with_links_up(count, padding):
    """A tree whose nodes each hold up to three of their ancestors, read
    through a shuffled list of them all: paths that enter no node twice are
    many, and long."""
    rnd = random.Random(5)
    nodes = [[] for _ in range(count)]
    parent = [None] + [rnd.randrange(max(0, node - 50), node) for node in range(1, count)]
    for node in range(1, count):
        nodes[parent[node]].append(nodes[node])
    for node in range(1, count):
        up = parent[node]
        for _ in range(3):
            if up is None:
                break
            nodes[node].append(nodes[up])
            up = parent[up]
            for _ in range(rnd.randrange(4)):
                if up is None:
                    break
                up = parent[up]
    listed = list(nodes)
    rnd.shuffle(listed)
    return cPickle.dumps([u"x" * padding, listed], 2)


class ExpensiveWalkTest(DataFolderCase):
    @unittest.skipIf(UNDER_VALGRIND, "times are valgrind's own there")
    def test_a_graph_made_for_a_long_walk_is_refused_within_the_budget(self):
        # Written with the recursion limit raised: the writer recurses along
        # the tree.
        before = sys.getrecursionlimit()
        sys.setrecursionlimit(100000)
        try:
            stream = tree_with_links_up(2000, 900000)
        finally:
            sys.setrecursionlimit(before)
        path = self.write("x", stream)
        kind, message, seconds = load_in_fresh_interpreter(self, self.dir, "x")[:3]
        self.assertEqual(kind, "UnpicklingError", message)
        self.assertIn("unidades", message)
        self.assertIn(path, message)
        self.assertLess(seconds, 2)


if __name__ == "__main__":
    unittest.main()
