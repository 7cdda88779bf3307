// Host stand-ins for the device's font engine and overlay hooks (filled in
// with the text module).
