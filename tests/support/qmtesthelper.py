# Imported by the layer's test module at load, as a top-level module.
def helper(x):
    return ("helper", x)
