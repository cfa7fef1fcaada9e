* SMSQ/E sprites made by sprite-converter @VERSION@
* from mode64-solid-asm.png
* options --mode 64 --mask solid --no-rle --format asm
sp_mode64_solid_asm
	dc.w	$0240,$0000
	dc.w	3,2,0,0
	dc.l	s32p_mode64_solid_asm-*
	dc.l	0
	dc.l	0
s32p_mode64_solid_asm
	dc.l	$FF000000,$00FF0000,$0000FF00
	dc.l	$00000000,$12345600,$09090900

