-- Dimensions of formulas: see dimensions.lua for what each entry holds.
return {
}
