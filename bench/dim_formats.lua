-- Dimensions of formats: see dimensions.lua for what each entry holds.
return {
}
