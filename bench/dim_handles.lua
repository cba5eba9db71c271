-- Dimensions of handles: see dimensions.lua for what each entry holds.
return {
}
