-- Dimensions of cells: see dimensions.lua for what each entry holds.
return {
}
