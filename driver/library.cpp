// The shared driver library: its exported entry points come from the C
// interface layer; this unit only anchors the link of all driver layers.
