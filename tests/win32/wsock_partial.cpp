// The partial Winsock provider has no code of its own: its exports are forwarders (see the .def).
