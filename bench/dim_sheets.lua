-- Dimensions of sheets: see dimensions.lua for what each entry holds.
return {
}
